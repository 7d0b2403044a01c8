// The report's tables as an .xlsx workbook (libxlsxwriter), a sheet each:
// numbers as numbers, dates as dates, texts as strings (an xlsx string is
// never read as a formula, so nothing needs neutralising here).
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdlib>

#include "platform/host/files/run_files.h"
#include "platform/host/utf8.h"
#include "report/report.h"

namespace report {
namespace {

// A name in a journal may be any bytes; the workbook's XML takes UTF-8 only.
std::string ValidUtf8(const std::string& text) {
  std::string out;
  char32_t c = 0;
  for (size_t i = 0; i < text.size();) {
    const int n = host::DecodeUtf8(std::string_view(text).substr(i), c);
    if (n <= 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text, i, static_cast<size_t>(n));
      i += static_cast<size_t>(n);
    }
  }
  return out;
}

lxw_datetime Day(const std::string& date) {
  lxw_datetime d{};
  d.year = std::atoi(date.substr(0, 4).c_str());
  d.month = std::atoi(date.substr(5, 2).c_str());
  d.day = std::atoi(date.substr(8, 2).c_str());
  return d;
}

bool ValidDate(const std::string& date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
  const lxw_datetime d = Day(date);
  return d.year >= 1900 && d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31;
}

}  // namespace

bool WriteXlsx(const std::string& path, const std::vector<Table>& tables, std::string* error, size_t rowsPerSheet) {
  // A class's steps over a year run to hundreds of thousands of rows: each
  // row goes to disk as the next begins.
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
  if (book == nullptr) {
    *error = "cannot create '" + path + "'";
    return false;
  }
  lxw_format* header = workbook_add_format(book);
  format_set_bold(header);
  format_set_bg_color(header, 0xEEEEFF);
  lxw_format* day = workbook_add_format(book);
  format_set_num_format(day, "dd-mm-yyyy");
  lxw_error failed = LXW_NO_ERROR;
  const auto check = [&failed](lxw_error e) {
    if (failed == LXW_NO_ERROR) failed = e;
  };
  const size_t perSheet = std::max<size_t>(1, rowsPerSheet - 1);  // under the header
  for (const Table& t : tables) {
    // A table longer than a sheet goes on in "Stappen (2)" and so on.
    for (size_t first = 0, part = 1; first == 0 || first < t.rows.size(); first += perSheet, ++part) {
      const std::string name = part == 1 ? t.title : t.title + " (" + std::to_string(part) + ")";
      lxw_worksheet* sheet = workbook_add_worksheet(book, name.c_str());
      if (sheet == nullptr) {
        check(LXW_ERROR_MEMORY_MALLOC_FAILED);
        break;
      }
      const size_t last = std::min(t.rows.size(), first + perSheet);
      for (size_t c = 0; c < t.header.size(); ++c) {
        const auto col = static_cast<lxw_col_t>(c);
        const double width = c < t.widths.size() ? t.widths[c] : std::max<size_t>(10, t.header[c].size() + 2);
        check(worksheet_set_column(sheet, col, col, width, nullptr));
      }
      worksheet_freeze_panes(sheet, 1, 0);
      // On paper: A4 landscape, as wide as the page, the header on every page.
      worksheet_set_landscape(sheet);
      worksheet_set_paper(sheet, 9);
      worksheet_fit_to_pages(sheet, 1, 0);
      check(worksheet_repeat_rows(sheet, 0, 0));
      if (!t.header.empty()) {
        check(worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(last - first),
                                   static_cast<lxw_col_t>(t.header.size() - 1)));
      }
      for (size_t c = 0; c < t.header.size(); ++c) {
        check(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), ValidUtf8(t.header[c]).c_str(), header));
      }
      for (size_t r = first; r < last; ++r) {
        const auto row = static_cast<lxw_row_t>(r - first + 1);
        for (size_t c = 0; c < t.rows[r].size(); ++c) {
          const Cell& cell = t.rows[r][c];
          const auto col = static_cast<lxw_col_t>(c);
          if (cell.kind == Cell::Kind::Number) {
            check(worksheet_write_number(sheet, row, col, cell.number, nullptr));
          } else if (cell.kind == Cell::Kind::Date && ValidDate(cell.text)) {
            lxw_datetime d = Day(cell.text);
            check(worksheet_write_datetime(sheet, row, col, &d, day));
          } else if (!cell.text.empty()) {
            check(worksheet_write_string(sheet, row, col, ValidUtf8(cell.text).c_str(), nullptr));
          }
        }
      }
    }
  }
  const lxw_error closed = workbook_close(book);
  check(closed);
  if (failed != LXW_NO_ERROR) {
    *error = "cannot write '" + path + "': " + lxw_strerror(failed);
    return false;
  }
  return true;
}

std::string XlsxBytes(const std::vector<Table>& tables, std::string* error, size_t rowsPerSheet) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/weeg-report-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    *error = "cannot make a temporary file";
    return {};
  }
  close(fd);
  std::string bytes;
  if (WriteXlsx(path, tables, error, rowsPerSheet) && !host::ReadWholeFile(path, &bytes)) {
    *error = "cannot read the workbook";
  }
  unlink(path.c_str());
  return bytes;
}

}  // namespace report
