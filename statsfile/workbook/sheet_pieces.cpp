#include "statsfile/workbook/sheet_pieces.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <memory>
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
// The rows of a sheet read in pieces are all kept until the last is read;
// a larger sheet is read whole, each row given as it is parsed, so that
// memory stays near the sheet's size.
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

// Where `xml` is cut into at most `count` pieces: its start, then the start
// of a row's tag near each count-th of it, then its end. A "<row" that is
// no tag (in a comment, say) leaves a piece that does not parse, and the
// sheet is read whole.
std::vector<std::size_t> cutsBeforeRows(std::string_view xml, int count) {
  std::vector<std::size_t> cuts{0};
  for (int piece = 1; piece < count; ++piece) {
    const std::size_t target = xml.size() / static_cast<std::size_t>(count) * static_cast<std::size_t>(piece);
    std::size_t at = std::max(target, cuts.back() + 1);
    for (at = xml.find("<row", at); at != std::string_view::npos; at = xml.find("<row", at + 4)) {
      const char after = at + 4 < xml.size() ? xml[at + 4] : '\0';
      if (after == ' ' || after == '\t' || after == '\r' || after == '\n' || after == '>' || after == '/') break;
    }
    if (at == std::string_view::npos) break;
    cuts.push_back(at);
  }
  cuts.push_back(xml.size());
  return cuts;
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

}  // namespace

bool readSheetInPieces(std::string_view xml, int count, const SheetSource& source,
                       std::vector<std::vector<SheetRow>>& rows) {
  const std::vector<std::size_t> cuts = cutsBeforeRows(xml, count);
  const std::size_t pieces = cuts.size() - 1;
  if (pieces < 2) return false;
  rows.resize(pieces);
  std::vector<std::unique_ptr<SheetScan>> scans;
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    scans.push_back(std::make_unique<SheetScan>(source));
    scans.back()->rows = &rows[piece];
  }
  std::vector<char> parsed(pieces, 0);
  const auto readPiece = [&](std::size_t piece) {
    XmlPart part;
    scanSheet(*scans[piece], part);
    const std::string_view body = xml.substr(cuts[piece], cuts[piece + 1] - cuts[piece]);
    const bool clean = parseWithin(piece == 0 ? "" : opening, body, piece + 1 == pieces ? "" : closing, part);
    parsed[piece] = clean && (piece > 0 || encodedAsPieces(xml, part.encoding));
  };
  std::vector<std::thread> threads;
  for (std::size_t piece = 1; piece < pieces; ++piece) {
    try {
      threads.emplace_back(readPiece, piece);
    } catch (const std::system_error&) {
      readPiece(piece);  // no thread to spare: this one reads it
    }
  }
  readPiece(0);
  for (std::thread& thread : threads) thread.join();

  for (std::size_t piece = 0; piece < pieces; ++piece) {
    if (parsed[piece] == 0) return false;
    if (piece > 0 && scans[piece]->firstRow <= scans[piece - 1]->row) return false;
  }
  return true;
}

platform::Status readSheetXml(std::string_view xml, int pieces, const std::string& entry, const SheetSource& source,
                    const RowHandler& handler) {
  if (pieces > 1) {
    std::vector<std::vector<SheetRow>> rows;  // let go before a reading of the whole
    if (readSheetInPieces(xml, pieces, source, rows)) {
      for (const std::vector<SheetRow>& piece : rows) {
        for (const SheetRow& row : piece) {
          if (platform::Status status = handler(row.number, row.cells); !status.ok()) return status;
        }
      }
      return platform::Status();
    }
  }
  return readWhole(source, handler, [&](XmlPart& part) { return parseXml(xml, entry, source.name, part); });
}

platform::Status readSheet(Archive& archive, const std::string& entry, const SheetSource& source, const RowHandler& handler) {
  if (const int pieces = piecesFor(declaredSize(archive, entry)); pieces > 1) {
    std::string xml;
    std::size_t size = 0;
    const auto bufferFor = [&](std::size_t wanted) {
      xml.resize(wanted);
      return xml.data();
    };
    // A part that does not unpack is refused as it is when read whole.
    if (inflateEntry(archive, entry, bufferFor, size) == EntryStatus::ok) {
      return readSheetXml(std::string_view(xml).substr(0, size), pieces, entry, source, handler);
    }
  }
  return readWhole(source, handler, [&](XmlPart& part) { return parseEntry(archive, entry, source.name, part); });
}

}  // namespace workbook
