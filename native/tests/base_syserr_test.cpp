/*
 * Checks that system_error_text gives the English message followed by "(os error N)", for known
 * numbers and for unknown ones, and keeps English under other locales.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>

#include "base/syserr.h"

namespace tisko::base {
namespace {

TEST(SystemErrorText, EnglishWhateverTheLocale) {
    EXPECT_EQ(system_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(system_error_text(EISDIR), "Is a directory (os error 21)");
    EXPECT_EQ(system_error_text(99999), "Unknown error 99999 (os error 99999)");
    const char* locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "es_ES.UTF-8"};
    for (const char* loc : locales) {
        // A locale the system lacks is skipped rather than failed.
        if (!std::setlocale(LC_ALL, loc)) continue;
        EXPECT_EQ(system_error_text(ENOENT), "No such file or directory (os error 2)") << loc;
        // Puts back the C locale after each one, so the next locale starts from a known state.
        std::setlocale(LC_ALL, "C");
    }
}

}  // namespace
}  // namespace tisko::base
