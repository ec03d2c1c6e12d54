// The stats grid as a workbook (.xlsx): the same rows and cells as the
// tab-delimited text, with texts as string cells whatever they look like
// and values as number cells, so that a spreadsheet opens and saves it with
// no settings. Reading hands every cell to the same checks as the text.
#pragma once

#include <string>
#include <string_view>

#include "game/exe_image.h"
#include "platform/durable_replace.h"
#include "platform/files.h"
#include "platform/status.h"
#include "statsfile/cells.h"
#include "statsfile/game_diff.h"
#include "stores/descriptions.h"

namespace statsfile {

// Writes the grid as a workbook durably at `path`; an earlier file is
// replaced only once the new one is whole. A failure is `message`'s for its
// stage, with no file changed.
platform::Status writeStatsWorkbook(platform::FileSystem& files, const ExeImage& image,
                                    const stores::DescriptionStore& store, const platform::Path& path,
                                    const platform::WriteMessage& message);

// Writes a mod of what differs between the source's two games, as
// writeStatsWorkbook writes a stats file.
platform::Status writeModWorkbook(platform::FileSystem& files, const ModSource& source, const platform::Path& path,
                                  const platform::WriteMessage& message, ModCount& count);

// Reads the worksheet named Stats, else the one sheet whose row 1 is
// make's headings, else the first, of the workbook held in `bytes` (the
// file `shownName`) into the target, as readStats reads the text. Returns
// ok, or the first refusal; a refusal of row 1 of the first sheet of
// several, none named Stats, ends with the advice to name the right one
// Stats.
platform::Status readStatsWorkbook(std::string_view bytes, const std::string& shownName, RecordTarget& target);
// The same; `notice` is set to the line saying which sheet was read when
// the workbook has no sheet named Stats, and is empty otherwise.
platform::Status readStatsWorkbook(std::string_view bytes, const std::string& shownName, RecordTarget& target,
                                   std::string& notice);

}  // namespace statsfile
