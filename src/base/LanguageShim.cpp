// The interface language over the process-wide value that the rest of the code still reads.
#include "base/Language.h"
#include "base/ProcessValues.h"

namespace talvo {

QString interfaceLanguage() { return gLang; }

void setInterfaceLanguage(const QString& code) { gLang = code; }

}  // namespace talvo
