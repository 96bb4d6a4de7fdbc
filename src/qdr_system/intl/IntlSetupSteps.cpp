// IntlSetupSteps.cpp - the translation steps of the module frame: muparser's
// error texts at load, the catalog hand-over at attach, freeing at detach.
#include "intl/internal/IntlSetup.h"

#include "qdr_system/intl/CVxLocale.h"
#include "qdr_system/strings/CVxStringW.h"
#include "w32_system/VxResources.h"

#include <muParserError.h>

#include <climits>
#include <string>

namespace {

// The caller's file of muparser's error texts: its error table's source, so
// that catalogs may translate them like any text of the family's tree.
constexpr const char* kMuParserSourceFile = "muparser/src/muParserError.cpp";

// The installed muparser's message template for one error code. muparser
// fills in the token and the position; the token is given back as its own
// placeholder and a marker position is turned back into "$POS$".
std::string muParserMessageTemplate(mu::EErrorCodes code) {
  constexpr int kPositionMarker = INT_MAX;
  const mu::ParserError error(code, kPositionMarker, "$TOK$");
  std::string text = error.GetMsg();
  const std::string marker = std::to_string(kPositionMarker);
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 5))
    text.replace(at, marker.size(), "$POS$");
  return text;
}

}  // namespace

namespace qdr_internal::setup {

void MuParserErrorTexts() {
  // The first call makes the translation manager, the first singleton.
  CVxLocale::getInstance();
  for (int code = 0; code < mu::ecCOUNT; ++code) {
    const CVxStringW text(muParserMessageTemplate(static_cast<mu::EErrorCodes>(code)).c_str());
    VX_GetTranslation(text.GetString(), kMuParserSourceFile);
  }
}

void HandOverCatalogs(VX_HMODULE module) {
  // The collection is destroyed on every way out, an exception included.
  CVxRscData resources;
  if (VX_RCDATAToCVxRscData(resources, module) == VX_OK) VX_CVxRscDataToCVxLocale(resources);
}

void FreeCatalogs() {
  if (CVxLocale* locale = CVxLocale::getInstance()) locale->Free();
}

}  // namespace qdr_internal::setup
