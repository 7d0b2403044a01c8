// The score list at the end of a game: WEEGFILE.DAT read, the new score
// placed, the animated table, the player's name, and the file written back.
#include <array>
#include <string>
#include <string_view>

#include "game/game.h"
#include "game/game_state.h"
#include "game/score_entry.h"
#include "game/score_list.h"
#include "game/title_screens.h"
#include "platform/learning_events.h"
#include "platform/record_file.h"
#include "console/toolkit.h"

namespace {

constexpr std::array<std::string_view, 5> HighScoresBanner = {
    "██  ██  ██  ▄█████  ██  ██   ▄█████  ▄█████  ▄████▄  █████▄  ██████  ▄█████",
    "██  ██  ██  ██      ██  ██   ██      ██      ██  ██  ██  ██  ██      ██",
    "██████  ██  ██ ▀██  ██████   ▀████▄  ██      ██  ██  █████▀  █████   ▀████▄",
    "██  ██  ██  ██  ██  ██  ██       ██  ██      ██  ██  ██ ▀█▄  ██          ██",
    "██  ██  ██  ▀████▀  ██  ██   █████▀  ▀█████  ▀████▀  ██  ██  ██████  █████▀",
};
constexpr int BannerColumn = 4, BannerRow = 4;

constexpr std::string_view ScoreBarText = "ZAKREKEN  -  de beste twaalf";

// The banner's reveal sounds by column band: a tone per cell or per column,
// then a short click at another pitch.
struct RevealSound {
  int lastColumn;
  bool perCell;
  int slope, offsetHz, ms, clickHz;
};
constexpr std::array<RevealSound, 4> BannerSounds = {{
    {20, true, 17, 200, 3, 400},
    {40, false, 18, 180, 5, 300},
    {60, false, 17, -480, 7, 400},
    {80, false, 18, -540, 9, 300},
}};

// The table window, and the columns of one half of the table in it.
constexpr int TableLeft = 4, TableTop = 11, TableRight = 76, TableBottom = 22;
constexpr int TableRows = TableBottom - TableTop + 1;
struct HalfColumns {
  int firstPlace;
  int numberColumn, twoDigitNumberColumn, nameColumn;
  int scoreColumn;  // for scores of 1000 and more; +1 from 100, +2 below
  int levelColumn;  // for levels above 9; +1 otherwise
  int rowOffset;    // table row = place + rowOffset
};
constexpr std::array<HalfColumns, 2> TableHalves = {{
    {1, 4, 4, 7, 25, 32, 3},
    {7, 42, 41, 45, 62, 69, -3},
}};

constexpr int MaxNameLength = 16;

// Why a file could not be used, in the pupil's words.
struct ErrorText {
  int number;
  std::string_view text;
};
constexpr std::array<ErrorText, 7> FileErrorTexts = {{
    {LockBusy, "de lijst is bezet: een ander spel bewaart er net in."},
    {LockUnusable, "de lijst kan hier niet op slot (.WEEGFILE.DAT.lock)."},
    {FileNotFound, "het bestand is niet gevonden."},
    {PathNotFound, "de map van het bestand is niet gevonden."},
    {FileAccessDenied, "er is geen toegang tot het bestand (alleen lezen?)."},
    {DiskReadError, "het bestand kan niet worden gelezen."},
    {DiskWriteError, "er kan niet op de schijf worden geschreven (vol?)."},
}};

std::string ErrorReason(int errorNumber) {
  for (const ErrorText& e : FileErrorTexts) {
    if (e.number == errorNumber) return std::string(e.text);
  }
  return "fout nummer " + std::to_string(errorNumber) + ".";
}

std::string ProblemReason(const ScoreFileResult& file, int errorNumber) {
  if (file.status == ScoreFileStatus::TooShort) return ScoreFileTooShortReason(file.sizeBytes);
  return ErrorReason(errorNumber);
}

// Table cells go through WriteGlyphs: a stored name can neither wrap nor
// scroll the table, nor reach the screen as a control character.
void WriteTableCells(int column, int row, std::string_view cp437) {
  MoveCursor(column, row);
  WriteGlyphs(cp437);
}

void BannerTone(const RevealSound& sound, int column) {
  Tone(sound.slope * column + sound.offsetHz);
  Delay(sound.ms);
  Tone(sound.clickHz);
  Delay(1);
}

void RevealBanner(uint8_t noScreenReadback) {
  OpenWindow(1, 1, ScreenColumns, ScreenRows, 0, 0);
  for (size_t i = 0; i < HighScoresBanner.size(); ++i) {
    WriteAt(BannerColumn, BannerRow + static_cast<int>(i), HighScoresBanner[i]);
  }
  CaptureScreenChars();
  DrawBrickPattern();
  SetTextColor(15);
  size_t band = 0;
  for (int column = 1; column <= ScreenColumns; ++column) {
    if (column > BannerSounds[band].lastColumn) ++band;
    const RevealSound& sound = BannerSounds[band];
    for (int row = BannerRow; row < BannerRow + 5; ++row) {
      // Without read-back the copy holds nothing to reveal.
      if (noScreenReadback == 0 && IsBlockChar(Console().ScreenCopy[column][row])) {
        PaintCell(column, row, static_cast<uint8_t>(Console().ScreenCopy[column][row]), TextAttr());
      }
      if (sound.perCell) BannerTone(sound, column);
    }
    if (!sound.perCell) BannerTone(sound, column);
  }
  NoSound();
  if (noScreenReadback == 1) DrawArtBlocks(HighScoresBanner, BannerColumn, BannerRow);
}

void SlideCreditBar() {
  for (int p = 1; p <= 11; ++p) {
    OpenWindow(TableLeft, p + 10, TableRight, p + 11, 4, 0);
    WriteAt(37, 1, "█");
    OpenWindow(TableLeft, p + 11, TableRight, p + 11, 15, 1);
    WriteAt(21, 1, ScoreBarText);
    HideCursor();
    Tone(65 * p + 200);
    CalibratedDelay(30);
  }
  NoSound();
}

void OpenTable() { OpenWindow(TableLeft, TableTop, TableRight, TableBottom, 15, 0); }

void DrawTableHeader() {
  const auto part = [](int color, std::string_view text) {
    SetTextColor(color);
    WriteText(text);
  };
  MoveCursor(3, 2);
  part(15, "    Van            ");
  part(10, "   Punt.");
  part(9, "  Niv.  ");
  part(15, "       Van    ");
  part(10, "          Punt.");
  part(9, "  Niv.");
  SetTextColor(4);
  for (int row = 1; row <= TableRows; ++row) WriteAt(37, row, "█");
}

void DrawPlace(const ScoreList& list, int place) {
  const HalfColumns& half = TableHalves[place <= 6 ? 0 : 1];
  const ScoreEntry& entry = list[place - 1];
  const int row = place + half.rowOffset;
  const int numberColumn = place >= 10 ? half.twoDigitNumberColumn : half.numberColumn;
  const std::string number = std::to_string(place);
  Tone(920 - 60 * place);
  CalibratedDelay(40);
  SetTextColor(14);
  WriteTableCells(numberColumn, row, number + "  ");
  WriteTableCells(half.nameColumn, row, ScoreName(entry));
  SetTextColor(4);
  WriteTableCells(numberColumn, row, number);
  const int scoreShift = entry.Score >= 1000 ? 0 : entry.Score >= 100 ? 1 : 2;
  SetTextColor(2);
  WriteTableCells(half.scoreColumn + scoreShift, row, std::to_string(entry.Score));
  SetTextColor(3);
  WriteTableCells(half.levelColumn + (entry.Level > 9 ? 0 : 1), row, std::to_string(entry.Level));
  HideCursor();
}

void DrawTable(const ScoreList& list) {
  DrawTableHeader();
  for (int place = 1; place <= 6; ++place) DrawPlace(list, place);
  SetTextColor(4);
  WriteAt(4, 11, "       + Zakreken +       ");
  for (int place = 7; place <= ScoreEntryCount; ++place) DrawPlace(list, place);
  SetTextColor(4);
  WriteAt(41, 11, "       + Zakreken + ");
  HideCursor();
  NoSound();
}

// In place of the table: which file, what is wrong, and a key to go on.
void ShowFileProblem(std::string_view headline, const std::string& fileName, const std::string& reason,
                     std::string_view consequence) {
  OpenTable();
  SetTextColor(14);
  WriteAt(5, 2, headline);
  SetTextColor(15);
  WriteAt(5, 4, "Bestand: " + fileName);
  WriteAt(5, 5, "Fout:    " + reason);
  WriteAt(5, 7, consequence);
  SetTextColor(12);
  WriteAt(5, 10, "Druk op een toets");
  HideCursor();
  OfferKeys(Keys({KeyEnter}));
  ReadKey();
}

}  // namespace

std::string ScoreFileTooShortReason(size_t sizeBytes) {
  return "het bestand is te kort (" + std::to_string(sizeBytes) + " van de " + std::to_string(ScoreFileBytes) +
         " bytes).";
}

void ReadPlayerName(std::string& name) {
  ShowCursor();
  const int column = CursorColumn();
  const int row = CursorRow();
  name = "Jan Klaasen";
  KeySet first;
  for (int code = 33; code <= 173; ++code) first.set(code);
  const uint8_t key = ReadAllowedGameKey(first, KeyTyping::Name);
  if (Zakreken().GameEscape == 1) return;
  name = std::string(1, static_cast<char>(key));
  WriteGlyphs(name);
  KeySet next = first;
  next.set(' ');
  next.set(KeyBackspace);
  next.set(KeyEnter);
  for (;;) {
    // A full name takes a character and ignores it.
    KeySet shown = next;
    if (name.size() >= MaxNameLength) shown = Keys({KeyBackspace, KeyEnter});
    const uint8_t c = ReadAllowedGameKey(next, shown, KeyTyping::Name);
    if (Zakreken().GameEscape == 1) return;
    if (c == KeyEnter) {
      if (!name.empty()) return;
    } else if (c == KeyBackspace) {
      if (!name.empty()) name.pop_back();
      MoveCursor(column, row);
      WriteText("                  ");
      MoveCursor(column, row);
      WriteGlyphs(name);
    } else if (name.size() < MaxNameLength) {
      name += static_cast<char>(c);
      WriteGlyphs(name.substr(name.size() - 1));
    }
  }
}

void UpdateScoreList(uint8_t noScreenReadback, int16_t level, int16_t score) {
  ScoreList list;
  const ScoreFileResult file = ReadScoreFile(list);
  const bool usable = file.status == ScoreFileStatus::Read || file.status == ScoreFileStatus::Missing;
  const int place = usable ? PlaceScore(list, static_cast<uint16_t>(score), level) : 0;
  // The place a score got is known once it is saved: another save may have
  // moved it, a failed one leaves it out.
  if (place == 0) TellLearning({.kind = LearningEventKind::HighScorePlace, .score = score, .value = 0});

  RevealBanner(noScreenReadback);
  SlideCreditBar();
  OpenTable();
  if (!usable) {
    ShowFileProblem(ScoreListUnreadable, file.fileName, ProblemReason(file, file.errorNumber), ScoreListScoreLeftOut);
    return;
  }
  DrawTable(list);
  if (place == 0) {
    OfferKeys(Keys({KeyEnter}));
    ReadKey();
    return;
  }
  const HalfColumns& half = TableHalves[place <= 6 ? 0 : 1];
  SetTextColor(14);
  MoveCursor(half.nameColumn, place + half.rowOffset);
  std::string name;
  ReadPlayerName(name);
  HideCursor();
  // The name entry may take minutes: the score goes into the list as it is
  // by then, not into the one shown.
  const ScoreSaveResult saved = SaveScore(static_cast<uint16_t>(score), level, name);
  TellLearning({.kind = LearningEventKind::HighScorePlace, .score = score, .value = saved.place});
  if (saved.errorNumber == LockBusy || saved.errorNumber == LockUnusable) {
    // Nothing was tried: the pupil may note the score the list could not take.
    ShowFileProblem(ScoreListUnsaved, saved.file.fileName, ProblemReason(saved.file, saved.errorNumber),
                    "De score van dit spel (" + std::to_string(static_cast<uint16_t>(score)) +
                        " punten) is niet in de lijst opgenomen.");
  } else if (saved.errorNumber != FileOk) {
    ShowFileProblem(ScoreListUnsaved, saved.file.fileName, ProblemReason(saved.file, saved.errorNumber),
                    ScoreListLeftAlone);
  }
}
