// The program's sound sequences as notes, for the sound benchmarks: the
// four feedback sounds, the 500 Hz beep of a key that is not allowed, and
// the 1 ms ticks of the movable equation line.
#pragma once
#include <string>
#include <vector>

namespace sound_bench {

struct Note {
  int frequencyHz;
  int ms;
};

struct Sequence {
  std::string name;
  std::vector<Note> notes;  // played back to back, then the speaker stops
};

inline std::vector<Sequence> ProgramSequences() {
  std::vector<Sequence> all;
  Sequence good{"PlayGoodSound", {{200, 76}}};
  Sequence wrong{"PlayWrongSound", {{700, 76}}};
  Sequence hint{"PlayHintSound", {}};
  Sequence zero{"PlayZeroDivisionSound", {{900, 220}}};
  for (int i = 1; i <= 10; ++i) {
    good.notes.push_back({200 + 60 * i, 10});
    wrong.notes.push_back({700 - 60 * i, 10});
    hint.notes.push_back({500 - 20 * i, 10});
    zero.notes.push_back({800 - 60 * i, 10});
  }
  all.push_back(good);
  all.push_back(wrong);
  all.push_back(hint);
  all.push_back(zero);
  all.push_back({"beep 500 Hz 20 ms", {{500, 20}}});
  all.push_back({"tick 180 Hz 1 ms", {{180, 1}}});
  all.push_back({"tick 200 Hz 1 ms", {{200, 1}}});
  Sequence toggle{"sign toggle ticks", {}};
  for (int i = 1; i <= 10; ++i) {
    toggle.notes.push_back({300 + 14 * i, 1});
    toggle.notes.push_back({320 + 14 * i, 1});
  }
  all.push_back(toggle);
  return all;
}

inline int TotalMs(const Sequence& s) {
  int ms = 0;
  for (const Note& n : s.notes) ms += n.ms;
  return ms;
}

}  // namespace sound_bench
