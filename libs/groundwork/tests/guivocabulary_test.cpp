/*
 * Runs ReadGuiFlags over a table of texts, with either the key names or the flag names as
 * vocabulary. For each text it checks the verdict, the resulting number and the log, which stays
 * empty on success and holds one line on a refusal.
 */
#include "groundwork/gui/guivocabulary.h"
#include "groundwork/log/capturesink.h"

#include <gtest/gtest.h>

TEST(GuiVocabulary, FlagTextsAsOneTable)
{
    struct Case {
        char const* text;
        bool keys;
        bool accepted;
        int32_t value;
    };
    Case const cases[] = {
        { "XWIN_MODAL|XWIN_CENTER", false, true, 0x48 },
        { "xwin_modal xwin_center", false, true, 0x48 },
        { "\t|XWIN_MODAL\tXWIN_CENTER", false, true, 0x48 },
        { "0", false, true, 0 },
        { "0x8000", false, true, 0 },
        { "32768", false, false, 0 },
        { "XWIN_MODAL ", false, false, 0 },
        { "XWIN_MOD", false, false, 0 },
        { "XWIN_MODALX", false, false, 0 },
        { "", false, false, 0 },
        { "XWIN_ISMOVING|CNTRL_TABSTOP|XGUI_HIGHLIGHT", false, true, static_cast<int32_t>(0x80008003u) },
        { "ANIM_LOOP|anim_reverse", false, true, 10 },
        { "XKEY_F5", true, true, 20 },
        { "NULL", true, true, 0 },
        { "XKEY_F12", true, true, 27 },
        { "XWIN_MODAL", true, false, 0 },
    };
    for (Case const& c : cases) {
        ox::log::CaptureSink sink;
        // Starts at -1, so the expected 0 of a refused text shows that the function writes the
        // value even then. The table also fixes that leading separators are accepted, while a
        // trailing space is not.
        int32_t value = -1;
        bool const accepted = ReadGuiFlags(c.text, c.keys ? GuiKeyTable() : GuiFlagTable(), value);
        EXPECT_EQ(accepted, c.accepted) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        std::vector<std::string> const refusal { "gui.vocabulary: Unknown flag" };
        EXPECT_EQ(sink.Lines(), c.accepted ? std::vector<std::string>() : refusal) << '"' << c.text << '"';
    }
}
