// Tests compare the texts as the system writes them, so the English translation stays out
// whatever the language of the user who runs them, also in the programs they start. A test
// of the translation puts it in force itself.
#include <cstdlib>

namespace {

const bool kOriginalTexts = setenv("KTR218USER_LANG", "pl", 1) == 0;

} // namespace
