#ifndef DEPCHECK_CHECK_MODEL_READ_H_
#define DEPCHECK_CHECK_MODEL_READ_H_

#include <vector>

#include "model/model_damage.h"
#include "model/name_spot.h"
#include "namelist/name_list.h"
#include "platform/file_system.h"

namespace depcheck {

// What reading one model file gave.
struct ModelRead {
  // The file was there but could not be opened after all: why.
  platform::Absence unreadable = platform::Absence::kNone;
  NameList references;
  // With `CheckSettings::keepNameSpots`: where each name of `references`
  // stands in the file, by its slot there.
  std::vector<NameSpot> spots;
  ModelDamage damage;
  platform::FileIdentity identity;
  bool identified = false;
};

}  // namespace depcheck

#endif  // DEPCHECK_CHECK_MODEL_READ_H_
