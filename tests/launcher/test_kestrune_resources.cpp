// kestrune's resources, read through the instance handle: every entry of the
// directory, the four dialogs, the menu and the icons.
#include "support.h"

#include "launcher/resourceids.h"

#include <vector>

namespace {

// MAKELANGID puts the sublanguage above the ten bits of the primary language, so these are 0x0409
// and 0x0411.
const WORD english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
const WORD japanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
const DWORD child = WS_CHILD | WS_VISIBLE;
// Three of the four dialogs share this style. The remote dialog writes out its own, which lacks
// DS_CENTER and WS_VISIBLE.
const DWORD shown_dialog = DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU;

class KestruneResources : public ::testing::Test {
protected:
    void SetUp() override { register_program_resources(); }
    // Hands back the entry's bytes in place, with their length in *size; callers free nothing. The
    // check is an EXPECT because gtest's ASSERT macros return without a value, which a function
    // with a result can't do.
    const BYTE *find(WORD type, WORD id, WORD language, DWORD *size)
    {
        // FindResourceExW takes the type before the name, the reverse of FindResourceW, which the
        // error report test below uses.
        HRSRC found = FindResourceExW(test_instance, MAKEINTRESOURCEW(type), MAKEINTRESOURCEW(id), language);
        EXPECT_NE(found, 0u) << type << " " << id;
        *size = SizeofResource(test_instance, found);
        return static_cast<const BYTE *>(LockResource(LoadResource(test_instance, found)));
    }
};

TEST_F(KestruneResources, DirectoryHoldsExactlyTheNineEntries)
{
    std::vector<host_resource_entry> entries;
    ASSERT_TRUE(host_read_resource_image(host_program_resources, host_program_resources_size, entries));
    // Types are the Win32 numbers: 3 icon, 4 menu, 5 dialog, 14 icon group.
    struct Expected {
        WORD type, id, language;
    } expected[] = {{3, 1, japanese}, {3, 2, japanese}, {4, 101, english}, {5, 104, english},
                    {5, 111, japanese}, {5, 1001, english}, {5, 1234, japanese},
                    {14, 102, japanese}, {14, 103, japanese}};
    // The nine expected triples differ from one another, so nine entries with each triple found
    // leave no room for an extra or a doubled one.
    ASSERT_EQ(entries.size(), 9u);
    for (const Expected &e : expected) {
        bool found = false;
        for (const host_resource_entry &entry : entries) {
            // A type or name may also be a string, and its ordinal then means nothing, so
            // is_ordinal is tested before each number.
            found = found || (entry.type.is_ordinal && entry.type.ordinal == e.type && entry.name.is_ordinal
                              && entry.name.ordinal == e.id && entry.language == e.language);
        }
        EXPECT_TRUE(found) << e.type << " " << e.id;
    }
}

struct ExpectedControl {
    WORD id;
    WORD atom;
    const char16_t *text;  // null: an ordinal title
    short x, y, cx, cy;
    DWORD style;
};

struct ExpectedDialog {
    WORD id;
    WORD language;
    const char16_t *caption;
    short x, y, cx, cy;
    WORD points;
    const char16_t *face;
    DWORD style;
    // In template order, which is also the Tab order. The test compares by index, so swapping two
    // controls fails it.
    std::vector<ExpectedControl> controls;
};

TEST_F(KestruneResources, DialogsAsDesigned)
{
    const ExpectedDialog dialogs[] = {
        {IDD_REMOTE, english, u"Remote Kestrune Interpreter", 20, 20, 188, 48, 8, u"Arial",
         DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU,
         {{1031, ATOM_BUTTON, u"Cancel", 65, 25, 50, 14, child | WS_TABSTOP | BS_CENTER},
          {1032, ATOM_STATIC, u"Status", 7, 6, 25, 10, child | WS_GROUP},
          {1033, ATOM_EDIT, u"", 40, 5, 135, 15, child | WS_BORDER | WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL}}},
        {IDD_ABOUT, japanese, u"About Kestrune 2.2+", 0, 0, 218, 80, 9, u"System", shown_dialog,
         {{111, ATOM_STATIC, nullptr, 9, 27, 20, 20, child | SS_ICON},
          {1000, ATOM_EDIT, u"", 33, 6, 175, 65,
           child | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_READONLY | ES_MULTILINE},
          {0xFFFF, ATOM_STATIC, u"Static", 100, 49, 19, 8, child | WS_GROUP}}},
        {IDD_ERROR_REPORT, english, u"Python Error", 0, 0, 294, 115, 8, u"MS Sans Serif", shown_dialog,
         {{1001, ATOM_EDIT, u"", 0, 1, 286, 90,
           child | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_AUTOVSCROLL | ES_MULTILINE},
          {2, ATOM_BUTTON, u"Close", 227, 97, 50, 14, child | WS_TABSTOP | BS_DEFPUSHBUTTON}}},
        {IDD_INPUT, japanese, u"Input", 0, 0, 187, 39, 9, u"System", shown_dialog,
         {{1, ATOM_BUTTON, u"OK", 78, 22, 50, 14, child | WS_TABSTOP | BS_DEFPUSHBUTTON},
          {2, ATOM_BUTTON, u"Cancel", 134, 22, 50, 14, child | WS_TABSTOP},
          {1235, ATOM_EDIT, u"", 3, 3, 181, 14, child | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL}}},
    };
    for (const ExpectedDialog &want : dialogs) {
        DWORD size = 0;
        const BYTE *data = find(5, want.id, want.language, &size);
        host_dialog_template t;
        ASSERT_TRUE(host_read_dialog_template(data, size, t)) << want.id;
        EXPECT_EQ(t.style, want.style) << want.id;
        EXPECT_EQ(t.ex_style, 0u);
        EXPECT_EQ(t.caption, want.caption);
        EXPECT_EQ(t.x, want.x);
        EXPECT_EQ(t.y, want.y);
        EXPECT_EQ(t.cx, want.cx);
        EXPECT_EQ(t.cy, want.cy);
        EXPECT_EQ(t.point_size, want.points);
        EXPECT_EQ(t.face, want.face);
        // Empty text that is not an ordinal stands for an absent field: no menu, and the standard
        // dialog class.
        EXPECT_TRUE(t.menu.is_ordinal == false && t.menu.text.empty());
        EXPECT_TRUE(t.window_class.is_ordinal == false && t.window_class.text.empty());
        // Fatal, because the loop indexes t.items by the length of the expected list.
        ASSERT_EQ(t.items.size(), want.controls.size());
        for (size_t i = 0; i < want.controls.size(); i++) {
            const host_dialog_item &item = t.items[i];
            const ExpectedControl &c = want.controls[i];
            EXPECT_EQ(item.id, c.id);
            EXPECT_TRUE(item.window_class.is_ordinal);
            EXPECT_EQ(item.window_class.ordinal, c.atom) << want.id << " " << c.id;
            EXPECT_EQ(item.style, c.style) << want.id << " " << c.id;
            EXPECT_EQ(item.ex_style, 0u);
            EXPECT_EQ(item.x, c.x);
            EXPECT_EQ(item.y, c.y);
            EXPECT_EQ(item.cx, c.cx);
            EXPECT_EQ(item.cy, c.cy);
            // An empty expected text still has to be a string title; only null asks for an
            // ordinal, as for the SS_ICON static of the about box.
            if (c.text != nullptr) {
                EXPECT_FALSE(item.title.is_ordinal);
                EXPECT_EQ(item.title.text, c.text);
            } else {
                EXPECT_TRUE(item.title.is_ordinal);
                EXPECT_EQ(item.title.ordinal, IDG_KESTRUNE_32);
            }
            EXPECT_TRUE(item.creation_data.empty());
        }
    }
}

// DialogsAsDesigned asks for this dialog in English. Here no language is given and the lookup
// still has to reach it; caption and one style bit are enough to recognise it.
TEST_F(KestruneResources, ErrorReportDialogByTheLaunchersOwnLookup)
{
    // The launcher's lookup: FindResourceW by id and type, no language.
    HRSRC found = FindResourceW(test_instance, MAKEINTRESOURCEW(IDD_ERROR_REPORT), RT_DIALOG);
    ASSERT_NE(found, 0u);
    host_dialog_template t;
    ASSERT_TRUE(host_read_dialog_template(static_cast<const BYTE *>(LockResource(LoadResource(test_instance, found))),
                                          SizeofResource(test_instance, found), t));
    EXPECT_EQ(t.caption, u"Python Error");
    EXPECT_TRUE(t.style & DS_CENTER);
}

TEST_F(KestruneResources, MenuBarWithFileAndHelp)
{
    // The loaded menu belongs to the test until DestroyMenu, which takes the submenus along, so
    // sub is not destroyed itself.
    HMENU bar = LoadMenuW(test_instance, MAKEINTRESOURCEW(IDR_MAINMENU));
    ASSERT_NE(bar, 0u);
    ASSERT_EQ(GetMenuItemCount(bar), 2);
    const char16_t *titles[] = {u"&File", u"&Help"};
    const char16_t *commands[] = {u"E&xit", u"&About Kestrune"};
    WCHAR text[64];
    for (int i = 0; i < 2; i++) {
        // With MF_BYPOSITION i is an index; without it the number would be taken as a command id.
        GetMenuStringW(bar, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
        EXPECT_EQ(std::u16string(text), titles[i]);
        HMENU sub = GetSubMenu(bar, i);
        ASSERT_NE(sub, 0u);
        ASSERT_EQ(GetMenuItemCount(sub), 1);
        // The commands are numbered in menu order: 40001 for E&xit at i = 0, 40002 for &About
        // Kestrune at i = 1.
        EXPECT_EQ(GetMenuItemID(sub, 0), 40001u + static_cast<UINT>(i));
        GetMenuStringW(sub, 0, text, 64, MF_BYPOSITION);
        EXPECT_EQ(std::u16string(text), commands[i]);
    }
    DestroyMenu(bar);
}

TEST_F(KestruneResources, IconsAndGroups)
{
    struct Icon {
        WORD id, group, pixels;
        DWORD bytes;
    } icons[] = {{1, 102, 32, 744}, {2, 103, 16, 296}};
    for (const Icon &icon : icons) {
        DWORD size = 0;
        const BYTE *image = find(3, icon.id, japanese, &size);
        EXPECT_EQ(size, icon.bytes);
        // A DIB header of 40 bytes: width, twice the height (colour and
        // mask), 1 plane, 4 bits per pixel; the palette has the 16 colours.
        EXPECT_EQ(image[0], 40);
        // Only the low byte of each little-endian field is read, which is enough as the largest
        // value, the double height of the 32 pixel icon, is 64.
        EXPECT_EQ(image[4], icon.pixels);
        EXPECT_EQ(image[8], icon.pixels * 2);
        EXPECT_EQ(image[12], 1);
        EXPECT_EQ(image[14], 4);
        // Header, 16 palette entries of 4 bytes, colour rows at half a byte per pixel, then mask
        // rows at one bit per pixel, padded to 4 bytes. For 32 pixels: 40 + 64 + 512 + 32 * 4 =
        // 744. For 16: 40 + 64 + 128 + 16 * 4 = 296.
        EXPECT_EQ(40u + 64 + icon.pixels * icon.pixels / 2 + icon.pixels * ((icon.pixels + 31) / 32 * 4), size);
        const BYTE *group = find(14, icon.group, japanese, &size);
        ASSERT_EQ(size, 6u + 14);
        // A 6-byte group header (reserved, type 1, one image) and a 14-byte entry: width, height,
        // 16 colours, reserved, 1 plane, 4 bits, byte count, icon id. Fields are little-endian, so
        // 744, or 0x2E8, is stored as E8 02 00 00.
        const BYTE expected[] = {0, 0, 1, 0, 1, 0, static_cast<BYTE>(icon.pixels), static_cast<BYTE>(icon.pixels),
                                 16, 0, 1, 0, 4, 0, static_cast<BYTE>(icon.bytes & 0xFF),
                                 static_cast<BYTE>(icon.bytes >> 8), 0, 0, static_cast<BYTE>(icon.id), 0};
        EXPECT_EQ(std::vector<BYTE>(group, group + size), std::vector<BYTE>(expected, expected + 20));
    }
}

}  // namespace
