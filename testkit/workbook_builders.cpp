/*
 * Turns worksheet XML into the bytes of a zipped workbook without touching the disk. A single
 * sheet is wrapped as a list of one, the list becomes named XML parts tied together by
 * relationship ids, and the parts are then written in order into a memory-backed archive. No state
 * outlives a call, so a test can alter the parts between the two stages.
 */
#include "testkit/workbook_builders.h"

#include <minizip/zip.h>

#include "statsfile/workbook/zip_archive.h"

namespace testkit {

std::string zipArchive(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& comment,
                       bool stored) {
  workbook::MemoryFile output;
  output.writable = true;
  // The callbacks write into `output`, so it must outlive the zip handle.
  zlib_filefunc64_def functions = workbook::memoryFunctions(output);
  const zipFile zip = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &functions);
  for (const auto& [name, contents] : entries) {
    zipOpenNewFileInZip64(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, stored ? 0 : Z_DEFLATED,
                          stored ? 0 : Z_DEFAULT_COMPRESSION, 0);
    zipWriteInFileInZip(zip, contents.data(), static_cast<unsigned>(contents.size()));
    zipCloseFileInZip(zip);
  }
  // Closing writes the central directory and the comment, so the bytes are complete only after
  // this call.
  zipClose(zip, comment.empty() ? nullptr : comment.c_str());
  return output.writing;
}

std::string workbookOfSheet(const std::string& sheetXml) {
  return workbookOf({{"Stats", sheetXml}});
}

std::string workbookOf(const std::vector<Sheet>& sheets, const std::string& styles, const std::string& sharedStrings) {
  return zipArchive(workbookParts(sheets, styles, sharedStrings));
}

std::vector<std::pair<std::string, std::string>> workbookParts(const std::vector<Sheet>& sheets,
                                                               const std::string& styles,
                                                               const std::string& sharedStrings) {
  const std::string relationshipTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  std::string list;
  std::string relationships;
  std::vector<std::pair<std::string, std::string>> entries;
  for (std::size_t index = 0; index < sheets.size(); ++index) {
    // Numbers start at 1: index 0 gives sheetId 1, rId1 and sheet1.xml, and the three must agree
    // for the sheet to be found.
    const std::string number = std::to_string(index + 1);
    list += "<sheet name=\"" + sheets[index].name + "\" sheetId=\"" + number + "\" r:id=\"rId" + number + "\"/>";
    // Targets are relative to xl/, while entry names carry the full path.
    relationships += "<Relationship Id=\"rId" + number + "\" Type=\"" + relationshipTypes +
                     "worksheet\" Target=\"worksheets/sheet" + number + ".xml\"/>";
    entries.push_back({"xl/worksheets/sheet" + number + ".xml", sheets[index].xml});
  }
  if (!styles.empty()) {
    relationships += "<Relationship Id=\"rIdStyles\" Type=\"" + relationshipTypes + "styles\" Target=\"styles.xml\"/>";
    entries.push_back({"xl/styles.xml", styles});
  }
  if (!sharedStrings.empty()) {
    relationships += "<Relationship Id=\"rIdStrings\" Type=\"" + relationshipTypes +
                     "sharedStrings\" Target=\"sharedStrings.xml\"/>";
    entries.push_back({"xl/sharedStrings.xml", sharedStrings});
  }
  // Goes in last because both texts need the finished lists, but at the front, so the first sheet
  // is entry 2. The namespace is the relationship type prefix without its final slash.
  entries.insert(entries.begin(),
                 {{"xl/workbook.xml",
                   "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
                       relationshipTypes.substr(0, relationshipTypes.size() - 1) + "\"><sheets>" + list +
                       "</sheets></workbook>"},
                  {"xl/_rels/workbook.xml.rels",
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                       relationships + "</Relationships>"}});
  return entries;
}

}  // namespace testkit
