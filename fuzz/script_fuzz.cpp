// Fuzzes the parser of scripted input: any text either parses into actions at finite, ordered times or is
// refused with one line naming the line of the script.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/app/script_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<ty::ScriptAction> actions;
  std::string error;
  if (!ty::ParseInputScript(text, actions, error)) {
    if (error.empty() || error.find('\n') != std::string::npos || error.rfind("line ", 0) != 0) std::abort();
    return 0;
  }
  for (size_t i = 0; i < actions.size(); ++i) {
    if (!std::isfinite(actions[i].time) || actions[i].time < 0) std::abort();
    if (i > 0 && actions[i].time < actions[i - 1].time) std::abort();
    if (actions[i].kind == ty::ScriptAction::Kind::Axis && !std::isfinite(actions[i].value)) std::abort();
    if (actions[i].kind == ty::ScriptAction::Kind::Look &&
        !(std::isfinite(actions[i].value) && std::isfinite(actions[i].value2)))
      std::abort();
  }
  return 0;
}
