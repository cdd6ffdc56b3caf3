/*
 * Looks up a string id through UIStringLocale and converts the text to UTF-8.
 */
#include "UiText.h"

#include "brindle/DEText.h"
#include "tandrakit/UIStringLocale.h"

namespace Lumera::AlertText {

std::string Localised(const char* id)
{
    return DE::UnicodeToUTF8(UIEx::UIStringLocale::GetString(std::string(id)).Str());
}

}  // namespace Lumera::AlertText
