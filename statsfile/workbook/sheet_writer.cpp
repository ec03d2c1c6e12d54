// Writing a workbook through libxlsxwriter.
#include "statsfile/workbook/workbook.h"

#include <cstring>

#if defined(ARMSMITH_XLSXWRITER_SONAME)
#include <dlfcn.h>
#endif
#include <xlsxwriter.h>

#include "platform/short_path.h"
#include "statsfile/workbook/workbook_escape.h"

namespace workbook {

// The library's functions this module calls. Where the library is linked
// in (Windows) they are its own; on Linux it is loaded only when a workbook
// is written, so that every other run starts without it and the large
// libraries it needs.
#define ARMSMITH_XLSXWRITER_FUNCTIONS(X) \
  X(workbook_new_opt) \
  X(workbook_add_worksheet) \
  X(workbook_add_format) \
  X(format_set_bold) \
  X(format_set_pattern) \
  X(format_set_bg_color) \
  X(format_set_font_color) \
  X(format_set_num_format) \
  X(worksheet_set_column) \
  X(worksheet_write_string) \
  X(worksheet_write_number) \
  X(worksheet_data_validation_range) \
  X(worksheet_freeze_panes) \
  X(worksheet_autofilter) \
  X(workbook_close) \
  X(lxw_workbook_free)

struct XlsxWriter {
#define ARMSMITH_POINTER(name) decltype(&::name) name = nullptr;
  ARMSMITH_XLSXWRITER_FUNCTIONS(ARMSMITH_POINTER)
#undef ARMSMITH_POINTER
};

namespace {

// nullptr if the library cannot be loaded.
const XlsxWriter* xlsxWriter() {
  static const XlsxWriter* const loaded = []() -> const XlsxWriter* {
    static XlsxWriter functions;
#if defined(ARMSMITH_XLSXWRITER_SONAME)
    void* library = dlopen(ARMSMITH_XLSXWRITER_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    bool complete = true;
#define ARMSMITH_LOOK_UP(name)                                                 \
  if (void* symbol = dlsym(library, #name); symbol != nullptr) {              \
    std::memcpy(&functions.name, &symbol, sizeof functions.name);              \
  } else {                                                                     \
    complete = false;                                                          \
  }
    ARMSMITH_XLSXWRITER_FUNCTIONS(ARMSMITH_LOOK_UP)
#undef ARMSMITH_LOOK_UP
    if (!complete) return nullptr;
#else
#define ARMSMITH_LINKED(name) functions.name = &::name;
    ARMSMITH_XLSXWRITER_FUNCTIONS(ARMSMITH_LINKED)
#undef ARMSMITH_LINKED
#endif
    return &functions;
  }();
  return loaded;
}

}  // namespace

struct WorkbookWriter {
  const XlsxWriter* library = nullptr;
  lxw_workbook* workbook = nullptr;
  lxw_worksheet* sheet = nullptr;
  lxw_format* heading = nullptr;
  lxw_format* shaded = nullptr;
  lxw_format* text = nullptr;  // the Text number format (@): what is typed stays the characters typed
  bool failed = false;
};

namespace {

void endWorkbook(WorkbookWriter* writer) {
  // A workbook abandoned before its end is freed without being written.
  if (writer->workbook != nullptr) writer->library->lxw_workbook_free(writer->workbook);
  delete writer;
}

// libxlsxwriter writes control characters in the _xHHHH_ form but leaves
// a text that already looks like it alone, which would read back as the
// character: its underscore is escaped first.
std::string escapeLiteralEscapes(const std::string& text) {
  if (text.find("_x") == std::string::npos) return text;
  std::string result;
  for (std::size_t index = 0; index < text.size(); ++index) {
    if (escapeAt(text, index)) {
      result += "_x005F_";
    } else {
      result += text[index];
    }
  }
  return result;
}

}  // namespace

std::unique_ptr<WorkbookWriter, void (*)(WorkbookWriter*)> startWorkbook(const platform::Path& file, const char* sheetName) {
  std::unique_ptr<WorkbookWriter, void (*)(WorkbookWriter*)> writer(new WorkbookWriter, endWorkbook);
  lxw_workbook_options options{};
  // Cells are kept in memory and the texts shared: the constant-memory mode
  // writes every text inline, a larger sheet that takes longer to deflate.
  options.constant_memory = LXW_FALSE;
  writer->library = xlsxWriter();
  const std::string path = platform::narrowLibraryPath(file);
  if (writer->library == nullptr || path.empty()) return {nullptr, endWorkbook};
  writer->workbook = writer->library->workbook_new_opt(path.c_str(), &options);
  if (writer->workbook == nullptr) return {nullptr, endWorkbook};
  writer->sheet = writer->library->workbook_add_worksheet(writer->workbook, sheetName);
  writer->heading = writer->library->workbook_add_format(writer->workbook);
  writer->library->format_set_bold(writer->heading);
  writer->shaded = writer->library->workbook_add_format(writer->workbook);
  writer->library->format_set_pattern(writer->shaded, LXW_PATTERN_SOLID);
  writer->library->format_set_bg_color(writer->shaded, 0xE0E0E0);
  writer->library->format_set_font_color(writer->shaded, 0x808080);
  writer->text = writer->library->workbook_add_format(writer->workbook);
  writer->library->format_set_num_format(writer->text, "@");
  if (writer->sheet == nullptr) return {nullptr, endWorkbook};
  return writer;
}

void setColumnWidth(WorkbookWriter& writer, int column, double width, bool textColumn) {
  const auto at = static_cast<lxw_col_t>(column);
  writer.library->worksheet_set_column(writer.sheet, at, at, width, textColumn ? writer.text : nullptr);
}

void writeText(WorkbookWriter& writer, int row, int column, const std::string& text, CellStyle style) {
  lxw_format* format = style == CellStyle::heading ? writer.heading
                       : style == CellStyle::shaded ? writer.shaded
                       : style == CellStyle::text   ? writer.text
                                                    : nullptr;
  const std::string escaped = escapeLiteralEscapes(text);
  const lxw_error error = writer.library->worksheet_write_string(writer.sheet, static_cast<lxw_row_t>(row),
                                                                 static_cast<lxw_col_t>(column), escaped.c_str(), format);
  if (error != LXW_NO_ERROR) writer.failed = true;
}

void writeNumber(WorkbookWriter& writer, int row, int column, double value) {
  const lxw_error error = writer.library->worksheet_write_number(writer.sheet, static_cast<lxw_row_t>(row),
                                                                 static_cast<lxw_col_t>(column), value, nullptr);
  if (error != LXW_NO_ERROR) writer.failed = true;
}

void addWholeNumberRule(WorkbookWriter& writer, int firstRow, int lastRow, int column, double lowest, double highest) {
  lxw_data_validation rule{};
  rule.validate = LXW_VALIDATION_TYPE_INTEGER;
  rule.criteria = LXW_VALIDATION_CRITERIA_BETWEEN;
  rule.minimum_number = lowest;
  rule.maximum_number = highest;
  rule.error_type = LXW_VALIDATION_ERROR_TYPE_WARNING;
  const auto at = static_cast<lxw_col_t>(column);
  const lxw_error error = writer.library->worksheet_data_validation_range(
      writer.sheet, static_cast<lxw_row_t>(firstRow), at, static_cast<lxw_row_t>(lastRow), at, &rule);
  if (error != LXW_NO_ERROR) writer.failed = true;
}

void freezeAndFilter(WorkbookWriter& writer, int row, int column, int lastColumn) {
  writer.library->worksheet_freeze_panes(writer.sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column));
  writer.library->worksheet_autofilter(writer.sheet, 0, 0, 0, static_cast<lxw_col_t>(lastColumn));
}

bool finishWorkbook(std::unique_ptr<WorkbookWriter, void (*)(WorkbookWriter*)> writer) {
  const bool written = !writer->failed && writer->library->workbook_close(writer->workbook) == LXW_NO_ERROR;
  writer->workbook = nullptr;  // workbook_close frees it, written or not
  return written;
}

}  // namespace workbook
