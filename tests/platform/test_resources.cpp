// Resources: the .res image reader, finding by type, id and language through
// an instance handle, and menus.
#include "base/errors.h"
#include "builders.h"
#include "user/menus.h"
#include "user/resources.h"

#include <gtest/gtest.h>

namespace {

// Handles here are plain numbers, not loaded modules: host_register_resources ties an image to
// one. The tests that register under other handles use different numbers, so their entries stay
// apart from this image's.
const HINSTANCE instance = 0x00330000;
const WORD english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
const WORD japanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);

// The list is flat and depth first: a pop-up's children follow it directly, and MF_END marks the
// last item of its own level. So E&xit closes &File, &Help closes the bar, and &About closes
// &Help.
Bytes menu_template()
{
    return menu_template_of({{MF_POPUP, 0, u"&File"},
                             {MF_END, 40001, u"E&xit"},
                             {MF_POPUP | MF_END, 0, u"&Help"},
                             {MF_END, 40002, u"&About"}});
}

// Order matters: for type 5 (RT_DIALOG), name 7, Japanese comes before English, so a lookup that
// just took the first entry would return {1, 2, 3} and fail. The truncation test also counts these
// five entries.
Bytes sample_image()
{
    Bytes image = empty_image();
    add_resource(image, TestId{5, {}}, TestId{7, {}}, japanese, Bytes{1, 2, 3});
    add_resource(image, TestId{5, {}}, TestId{7, {}}, english, Bytes{4, 5});
    add_resource(image, TestId{5, {}}, TestId{8, {}}, japanese, Bytes{6});
    add_resource(image, TestId{0, u"DATA"}, TestId{0, u"Blob"}, 0, Bytes{9, 9, 9, 9, 9});
    add_resource(image, TestId{4, {}}, TestId{101, {}}, english, menu_template());
    return image;
}

class Resources : public ::testing::Test {
protected:
    // Runs once, before any fixture object exists, which is why image is static. The bytes stay
    // allocated for the whole suite, so every test can read through the registered handle.
    static void SetUpTestSuite()
    {
        image = new Bytes(sample_image());
        ASSERT_TRUE(host_register_resources(instance, image->data(), image->size()));
    }
    static Bytes *image;
};
Bytes *Resources::image = nullptr;

// A null from LockResource becomes an empty vector, so a failed lookup shows up as a mismatch
// instead of a read through null. The exact size is compared too, so any padding counted in
// SizeofResource would fail.
Bytes data_of(HRSRC found)
{
    const BYTE *p = static_cast<const BYTE *>(LockResource(LoadResource(instance, found)));
    return p ? Bytes(p, p + SizeofResource(instance, found)) : Bytes();
}

TEST_F(Resources, FindsByTypeIdAndLanguage)
{
    // The user's language wins over the first entry; an exact language is
    // taken as asked.
    EXPECT_EQ(data_of(FindResourceW(instance, MAKEINTRESOURCEW(7), RT_DIALOG)), (Bytes{4, 5}));
    // FindResourceExW takes type before name, the reverse of FindResourceW.
    EXPECT_EQ(data_of(FindResourceExW(instance, RT_DIALOG, MAKEINTRESOURCEW(7), japanese)), (Bytes{1, 2, 3}));
    // Name 8 exists only in Japanese, so with no language asked for the lookup falls back to it.
    EXPECT_EQ(data_of(FindResourceW(instance, MAKEINTRESOURCEW(8), RT_DIALOG)), (Bytes{6}));
    EXPECT_EQ(data_of(FindResourceW(instance, u"bLOB", u"data")), (Bytes{9, 9, 9, 9, 9}));
}

TEST_F(Resources, ReportsWhatIsMissing)
{
    // Each row spoils one part of the key. Row one uses name 7, which exists under another type,
    // and must report the type; row three asks for English where only Japanese exists, and must
    // not fall back.
    struct Miss {
        HINSTANCE module;
        LPCWSTR type;
        LPCWSTR name;
        WORD language;
        DWORD error;
    } misses[] = {
        {instance, RT_BITMAP, MAKEINTRESOURCEW(7), 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {instance, RT_DIALOG, MAKEINTRESOURCEW(9), 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {instance, RT_DIALOG, MAKEINTRESOURCEW(8), english, ERROR_RESOURCE_LANG_NOT_FOUND},
        {0x00440000, RT_DIALOG, MAKEINTRESOURCEW(7), 0, ERROR_INVALID_HANDLE},
    };
    for (const Miss &m : misses) {
        // Cleared so that a code left by an earlier call cannot pass for this row's.
        SetLastError(0);
        EXPECT_EQ(FindResourceExW(m.module, m.type, m.name, m.language), 0u);
        EXPECT_EQ(GetLastError(), m.error);
    }
    EXPECT_EQ(LockResource(0x12345678), nullptr);
    EXPECT_EQ(SizeofResource(instance, 0), 0u);
}

TEST_F(Resources, LoadsAMenuWithItsPopups)
{
    HMENU bar = LoadMenuW(instance, MAKEINTRESOURCEW(101));
    ASSERT_NE(bar, 0u);
    ASSERT_EQ(GetMenuItemCount(bar), 2);
    WCHAR text[32];
    const char16_t *titles[] = {u"&File", u"&Help"};
    const char16_t *commands[] = {u"E&xit", u"&About"};
    for (int i = 0; i < 2; i++) {
        // A pop-up has no command id, so the call gives -1, seen as the largest UINT.
        EXPECT_EQ(GetMenuItemID(bar, i), static_cast<UINT>(-1));
        GetMenuStringW(bar, static_cast<UINT>(i), text, 32, MF_BYPOSITION);
        EXPECT_EQ(std::u16string(text), titles[i]);
        HMENU sub = GetSubMenu(bar, i);
        ASSERT_EQ(GetMenuItemCount(sub), 1);
        EXPECT_EQ(GetMenuItemID(sub, 0), 40001u + static_cast<UINT>(i));
        GetMenuStringW(sub, 40001u + static_cast<UINT>(i), text, 32, MF_BYCOMMAND);
        EXPECT_EQ(std::u16string(text), commands[i]);
    }
    // Fetched while the bar is still alive; the count of -1 afterwards shows that destroying the
    // bar destroyed its pop-ups too.
    HMENU file = GetSubMenu(bar, 0);
    EXPECT_TRUE(DestroyMenu(bar));
    EXPECT_EQ(GetMenuItemCount(file), -1);
}

// A cut that falls between two entries can still be a well-formed shorter image, so success is
// allowed, but then each entry's data must end within the n bytes given.
TEST(ResourceImage, EveryTruncationIsRefusedOrStaysInBounds)
{
    Bytes image = sample_image();
    std::vector<host_resource_entry> entries;
    ASSERT_TRUE(host_read_resource_image(image.data(), image.size(), entries));
    EXPECT_EQ(entries.size(), 5u);
    for (size_t n = 0; n < image.size(); n++) {
        // A separate copy of n bytes, so a read past the cut leaves the buffer instead of quietly
        // finding the rest of the image.
        Bytes cut(image.begin(), image.begin() + static_cast<long>(n));
        if (host_read_resource_image(cut.data(), cut.size(), entries)) {
            for (const host_resource_entry &e : entries)
                EXPECT_LE(e.offset + e.size, n);
        }
    }
}

TEST(ResourceImage, RefusesLyingSizes)
{
    Bytes image = sample_image();
    Bytes big = image;
    // The leading empty entry fills bytes 0 to 31. Sizes are little-endian, so this low byte turns
    // a data size of 3 into 255.
    big[32] = 0xFF;  // the first real entry's data size
    std::vector<host_resource_entry> entries;
    EXPECT_FALSE(host_read_resource_image(big.data(), big.size(), entries));
    Bytes small = image;
    small[36] = 8;  // its header size, shorter than the header
    EXPECT_FALSE(host_read_resource_image(small.data(), small.size(), entries));
    EXPECT_FALSE(host_register_resources(0x00550000, small.data(), small.size()));
}

// Name 1 has its neutral entry last, so {3} proves that neutral beats both order and the user's
// language. Name 2 has no neutral entry and gives the English {5}; name 3 has only Japanese and
// gives {6}.
TEST(ResourceChoice, NeutralThenUsersLanguageThenFirstAndNamesInAnyCase)
{
    const HINSTANCE own = 0x00660000;
    // Static, so the registered bytes outlive this test's body.
    static const Bytes image = [] {
        Bytes b = empty_image();
        add_resource(b, TestId{5, {}}, TestId{1, {}}, japanese, Bytes{1});
        add_resource(b, TestId{5, {}}, TestId{1, {}}, english, Bytes{2});
        add_resource(b, TestId{5, {}}, TestId{1, {}}, 0, Bytes{3});
        add_resource(b, TestId{5, {}}, TestId{2, {}}, japanese, Bytes{4});
        add_resource(b, TestId{5, {}}, TestId{2, {}}, english, Bytes{5});
        add_resource(b, TestId{5, {}}, TestId{3, {}}, japanese, Bytes{6});
        add_resource(b, TestId{0, u"Fizz"}, TestId{0, u"buzz"}, 0, Bytes{7});
        return b;
    }();
    ASSERT_TRUE(host_register_resources(own, image.data(), image.size()));
    auto found = [&](LPCWSTR name, LPCWSTR type) {
        HRSRC r = FindResourceW(own, name, type);
        const BYTE *p = static_cast<const BYTE *>(LockResource(LoadResource(own, r)));
        return p ? Bytes(p, p + SizeofResource(own, r)) : Bytes();
    };
    EXPECT_EQ(found(MAKEINTRESOURCEW(1), RT_DIALOG), Bytes{3});
    EXPECT_EQ(found(MAKEINTRESOURCEW(2), RT_DIALOG), Bytes{5});
    EXPECT_EQ(found(MAKEINTRESOURCEW(3), RT_DIALOG), Bytes{6});
    for (LPCWSTR name : {u"buzz", u"BUZZ", u"bUzZ"})
        for (LPCWSTR type : {u"FIZZ", u"fizz", u"FiZz"})
            EXPECT_EQ(found(name, type), Bytes{7});
}

// nested(32) yields 33 items: 32 pop-ups, each the only and therefore last item of its level, then
// the command inside the innermost. One more pop-up must make the whole template fail, not just
// lose its deepest level.
TEST(MenuTemplate, NestsThirtyTwoLevelsOfPopupsAndNoMore)
{
    // Each level one pop-up, the last holding one command.
    auto nested = [](int popups) {
        std::vector<TestMenuItem> items;
        for (int k = 0; k < popups; k++)
            items.push_back({MF_POPUP | MF_END, 0, u"p"});
        items.push_back({MF_END, 1, u"c"});
        return menu_template_of(items);
    };
    std::vector<host_menu_item> items;
    Bytes deepest = nested(32), deeper = nested(33);
    EXPECT_TRUE(host_read_menu_template(deepest.data(), deepest.size(), items));
    EXPECT_FALSE(host_read_menu_template(deeper.data(), deeper.size(), items));
}

// Unlike a resource image, a menu template has no valid shorter form here: the final MF_END item
// is complete only at the last byte, so each shorter length must fail, zero included.
TEST(MenuTemplate, TruncationsAreRefused)
{
    Bytes m = menu_template();
    std::vector<host_menu_item> items;
    ASSERT_TRUE(host_read_menu_template(m.data(), m.size(), items));
    ASSERT_EQ(items.size(), 2u);
    // Children hang under their pop-up: items[1] is &Help and its first child is &About.
    EXPECT_EQ(items[1].items[0].id, 40002);
    for (size_t n = 0; n < m.size(); n++)
        EXPECT_FALSE(host_read_menu_template(m.data(), n, items)) << n;
}

}  // namespace
