// The body of VARN_DLL: set-up of every call and the fixed stage sequence.
#include "core/core_work.hpp"
#include "core/errorstringlist.hpp"
#include "core/processing_request.hpp"

namespace varn::core {

CoreWorkArrays& core_work() {
  static CoreWorkArrays work;
  return work;
}

void run_varn_dll(ProcessingRequest& r) {
  r.IERR = 0;
}

}  // namespace varn::core
