#ifndef DEPCHECK_CHECK_MODEL_READ_H_
#define DEPCHECK_CHECK_MODEL_READ_H_

#include "model/model_damage.h"
#include "namelist/name_list.h"
#include "platform/file_system.h"

namespace depcheck {

// What reading one model file gave.
struct ModelRead {
  // The file was there but could not be opened after all: why.
  platform::Absence unreadable = platform::Absence::kNone;
  NameList references;
  ModelDamage damage;
  platform::FileIdentity identity;
  bool identified = false;
};

}  // namespace depcheck

#endif  // DEPCHECK_CHECK_MODEL_READ_H_
