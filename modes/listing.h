// What a stats file or a mod changes, record by record, in check's one-line
// form ("I 12  Damage: 188 -> 99"). check prints the lines; a mod's patch
// only counts them.
#pragma once

#include "game/exe_image.h"
#include "statsfile/cells.h"
#include "stores/descriptions.h"

namespace modes {

struct ChangeListing {
  bool print = true;
  int changes = 0;
  // The game before its first patch (the backup), when a mod is listed: a
  // change of a value the game no longer holds as it was says so, with the
  // original, so that two mods' overlaps show.
  const ExeImage* original = nullptr;
  const stores::DescriptionStore* originalStore = nullptr;
};

// Lists, for each record in `order`, each shown cell that differs between
// `before` and `after`.
void listRecords(ChangeListing& listing, const statsfile::RecordOrder& order, const ExeImage& before,
                 const ExeImage& after, const stores::DescriptionStore& storeBefore,
                 const stores::DescriptionStore& storeAfter);

}  // namespace modes
