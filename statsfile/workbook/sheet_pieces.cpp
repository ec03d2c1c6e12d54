#include "statsfile/workbook/sheet_pieces.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#endif

#include "platform/charset.h"

namespace workbook {
namespace {

// A thread takes tens of microseconds to start and a piece this size about
// a millisecond to parse; past eight pieces the gain is small. On fewer
// than four processors the pieces gain less than keeping their rows costs.
constexpr std::size_t smallestPiece = 64u << 10;
constexpr unsigned mostPieces = 8;
constexpr unsigned fewestProcessors = 4;
// The rows of a sheet read in pieces are kept until those before them are
// given; a larger sheet is read whole, each row given as it is parsed, so
// that memory stays near the sheet's size.
constexpr std::uint64_t largestSheetInPieces = 2u << 20;

// What a piece is set in: the sheet's own root and the element of its rows.
// Unprefixed, as every spreadsheet writes them; a sheet that prefixes them
// does not read in pieces and is read whole.
constexpr std::string_view opening = "<worksheet><sheetData>";
constexpr std::string_view closing = "</sheetData></worksheet>";

// The processors this run may use: a run held to fewer than the machine
// has (by its affinity) would only share them out among the pieces.
unsigned usableProcessors() {
#if defined(_WIN32)
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0) {
    return static_cast<unsigned>(std::bitset<64>(process).count());
  }
#else
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return std::thread::hardware_concurrency();
}

int piecesFor(std::uint64_t size) {
  if (size > largestSheetInPieces) return 1;
  const unsigned processors = usableProcessors();
  if (processors < fewestProcessors) return 1;
  const std::uint64_t pieces = std::min<std::uint64_t>({processors, mostPieces, size / smallestPiece});
  return static_cast<int>(std::max<std::uint64_t>(pieces, 1));
}

// Whether a row's tag begins at `at` of `xml`: "<row" and a character that
// ends the name; false when that character is not there yet.
bool rowTagAt(std::string_view xml, std::size_t at) {
  if (at + 4 >= xml.size()) return false;
  const char after = xml[at + 4];
  return after == ' ' || after == '\t' || after == '\r' || after == '\n' || after == '>' || after == '/';
}

// The pieces after the first are parsed as UTF-8, so the sheet must be:
// no byte order mark of another encoding, no declaration of one.
bool encodedAsPieces(std::string_view xml, const std::string& declared) {
  const bool plainStart = xml.substr(0, 1) == "<" || xml.substr(0, 4) == "\xEF\xBB\xBF<";
  return plainStart && (declared.empty() || platform::asciiLowered(declared) == "utf-8");
}

// Reads the sheet in one parse, `parse`, each row given to the handler as
// it is read.
template <typename Parse>
platform::Status readWhole(const SheetSource& source, const RowHandler& handler, Parse&& parse) {
  SheetScan scan(source);
  scan.handler = &handler;
  XmlPart part;
  scanSheet(scan, part);
  const std::string refusal = parse(part);
  if (!scan.handlerStatus.ok()) return scan.handlerStatus;
  if (!refusal.empty()) return platform::Status::failure(refusal);
  return platform::Status();
}

// The pieces of a sheet, each parsed on a thread of its own as soon as its
// bytes are there, while the rest of the sheet is still being unpacked.
// The sheet is cut at the start of a row's tag near each count-th of its
// size; a "<row" that is no tag (in a comment, say) leaves a piece that
// does not parse, and the sheet is read whole.
class SheetPieces {
 public:
  SheetPieces(const SheetSource& source, int count, std::size_t size)
      : count_(static_cast<std::size_t>(count)), size_(size), cuts_{0}, rows_(count_),
        parsed_(count_, 0), threads_(count_) {
    cuts_.reserve(count_ + 1);
    from_ = targetOf(1);
    for (std::size_t piece = 0; piece < count_; ++piece) {
      scans_.push_back(std::make_unique<SheetScan>(source));
      scans_.back()->rows = &rows_[piece];
    }
  }
  SheetPieces(const SheetPieces&) = delete;
  SheetPieces& operator=(const SheetPieces&) = delete;
  ~SheetPieces() { join(); }

  // The first `available.size()` bytes of the sheet are there: starts
  // each piece whose end they now show.
  void unpacked(std::string_view available) {
    while (!searched_ && cuts_.size() < count_) {
      const std::size_t at = available.find("<row", from_);
      if (at == std::string_view::npos || at + 4 >= available.size()) {
        // A tag may begin in the last bytes, and is looked for again.
        from_ = std::max(from_, available.size() < 4 ? 0 : available.size() - 4);
        return;
      }
      if (!rowTagAt(available, at)) {
        from_ = at + 4;
        continue;
      }
      cut(available, at);
    }
  }

  // All of the sheet is in `xml`: reads its last piece on this thread and
  // waits for the others. Whether they all read cleanly, each piece's first
  // row after the last row before it, the rows then in `rows`, one list a
  // piece; false when the sheet must be read whole instead.
  bool finish(std::string_view xml, std::vector<std::vector<SheetRow>>& rows) {
    const std::size_t pieces = cutRest(xml);
    if (pieces < 2) return false;
    readPiece(pieces - 1, xml.substr(cuts_.back()), xml.substr(0, 4), true);
    join();
    for (std::size_t piece = 0; piece < pieces; ++piece) {
      if (!readInOrder(piece)) return false;
    }
    rows_.resize(pieces);
    rows = std::move(rows_);
    return true;
  }

  // All of the sheet is in `xml`: reads its last piece on a thread too,
  // and gives the rows of each piece to `handler` as soon as it and those
  // before it have read cleanly, in order, so that the rows of the first
  // are given while the last is parsed. True with `status` the handler's;
  // false when the sheet must be read whole instead, the handler given
  // its first `given` rows, which a reading of the whole gives alike.
  bool give(std::string_view xml, const RowHandler& handler, platform::Status& status, std::size_t& given) {
    given = 0;
    const std::size_t pieces = cutRest(xml);
    if (pieces < 2) return false;
    startPiece(pieces - 1, xml.substr(cuts_.back()), xml.substr(0, 4), true);
    for (std::size_t piece = 0; piece < pieces; ++piece) {
      if (threads_[piece].joinable()) threads_[piece].join();
      if (!readInOrder(piece)) return false;
      for (const SheetRow& row : rows_[piece]) {
        status = handler(row.number, row.cells);
        if (!status.ok()) return true;
        ++given;
      }
      rows_[piece] = {};
    }
    return true;
  }

 private:
  // Where the search for the cut that ends the piece `piece` - 1 begins.
  std::size_t targetOf(std::size_t piece) const { return size_ / count_ * piece; }

  // Cuts what is left of the sheet, now that its end is known: a "<row"
  // in its last bytes is a tag only with the character after it. Returns
  // the number of pieces.
  std::size_t cutRest(std::string_view xml) {
    while (!searched_ && cuts_.size() < count_) {
      std::size_t at = xml.find("<row", from_);
      while (at != std::string_view::npos && !rowTagAt(xml, at)) at = xml.find("<row", at + 4);
      if (at == std::string_view::npos) break;
      cut(xml, at);
    }
    searched_ = true;
    return cuts_.size();
  }

  // Cuts the sheet before the row's tag at `at`, and starts the piece it
  // ends.
  void cut(std::string_view xml, std::size_t at) {
    const std::size_t piece = cuts_.size() - 1;
    const std::string_view body = xml.substr(cuts_.back(), at - cuts_.back());
    cuts_.push_back(at);
    from_ = std::max(targetOf(cuts_.size()), at + 1);
    startPiece(piece, body, xml.substr(0, 4), false);
  }

  // Parses a piece on a thread of its own.
  void startPiece(std::size_t piece, std::string_view body, std::string_view sheetStart, bool last) {
    try {
      threads_[piece] =
          std::thread([this, piece, body, sheetStart, last] { readPiece(piece, body, sheetStart, last); });
    } catch (const std::system_error&) {
      readPiece(piece, body, sheetStart, last);  // no thread to spare: this one reads it
    }
  }

  // Whether the piece read cleanly and its first row is after the last
  // row before it (a row without its number is counted from that row, so
  // it is not either).
  bool readInOrder(std::size_t piece) const {
    return parsed_[piece] != 0 && (piece == 0 || scans_[piece]->firstRow > scans_[piece - 1]->row);
  }

  // `sheetStart`: the sheet's first bytes, which tell its encoding.
  void readPiece(std::size_t piece, std::string_view body, std::string_view sheetStart, bool last) {
    XmlPart part;
    scanSheet(*scans_[piece], part);
    const bool clean = parseWithin(piece == 0 ? "" : opening, body, last ? "" : closing, part);
    parsed_[piece] = clean && (piece > 0 || encodedAsPieces(sheetStart, part.encoding));
  }

  void join() {
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

  std::size_t count_;
  std::size_t size_;
  std::vector<std::size_t> cuts_;  // where each piece begins
  std::size_t from_ = 0;           // where the search for the next cut goes on
  bool searched_ = false;          // no cut is looked for any more
  std::vector<std::unique_ptr<SheetScan>> scans_;
  std::vector<std::vector<SheetRow>> rows_;
  std::vector<char> parsed_;  // each written by its piece's thread alone
  std::vector<std::thread> threads_;  // by piece; none for a piece read on this thread
};

// Reads the sheet `xml` through `pieces`, which may have begun on it while
// it was unpacked: its rows given as its pieces read, or the sheet read
// whole where they do not read cleanly, the rows they gave not given
// again.
platform::Status givePieces(std::optional<SheetPieces>& pieces, std::string_view xml, const std::string& entry,
                            const SheetSource& source, const RowHandler& handler) {
  platform::Status status;
  std::size_t given = 0;
  const bool read = pieces->give(xml, handler, status, given);
  pieces.reset();  // their rows let go before a reading of the whole
  if (read) return status;
  std::size_t skipped = 0;
  const RowHandler rest = [&](long row, const std::vector<SheetCell>& cells) {
    if (skipped == given) return handler(row, cells);
    ++skipped;
    return platform::Status();
  };
  return readWhole(source, rest, [&](XmlPart& part) { return parseXml(xml, entry, source.name, part); });
}

}  // namespace

bool readSheetInPieces(std::string_view xml, int count, const SheetSource& source,
                       std::vector<std::vector<SheetRow>>& rows) {
  SheetPieces pieces(source, count, xml.size());
  return pieces.finish(xml, rows);
}

platform::Status readSheetXml(std::string_view xml, int pieces, const std::string& entry, const SheetSource& source,
                    const RowHandler& handler) {
  if (pieces > 1) {
    std::optional<SheetPieces> reading;
    reading.emplace(source, pieces, xml.size());
    return givePieces(reading, xml, entry, source, handler);
  }
  return readWhole(source, handler, [&](XmlPart& part) { return parseXml(xml, entry, source.name, part); });
}

platform::Status readSheet(Archive& archive, const std::string& entry, const SheetSource& source, const RowHandler& handler) {
  const std::uint64_t declared = declaredSize(archive, entry);
  if (const int count = piecesFor(declared); count > 1) {
    // Not zeroed: unpacking fills it, and each page is touched once.
    std::unique_ptr<char[]> xml;
    std::size_t size = 0;
    const auto bufferFor = [&](std::size_t wanted) {
      xml.reset(new char[wanted]);
      return xml.get();
    };
    std::optional<SheetPieces> pieces;
    pieces.emplace(source, count, static_cast<std::size_t>(declared));
    const auto progress = [&](std::size_t done) { pieces->unpacked(std::string_view(xml.get(), done)); };
    if (inflateEntry(archive, entry, bufferFor, size, progress) == EntryStatus::ok) {
      return givePieces(pieces, std::string_view(xml.get(), size), entry, source, handler);
    }
    // A part that does not unpack is refused as it is when read whole; the
    // pieces parsed while it was unpacked are let go.
    pieces.reset();
    xml.reset();
  }
  return readWhole(source, handler, [&](XmlPart& part) { return parseEntry(archive, entry, source.name, part); });
}

}  // namespace workbook
