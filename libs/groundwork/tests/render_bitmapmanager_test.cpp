/*
 * Writes small pictures to a temporary folder, loads them through the manager and compares the
 * pixels with what went in. Pictures are made by ImageMagick from raw pixel bytes or assembled by
 * hand, and some are scrambled or archived. One manager serves the whole process, so its cache and
 * size limit outlast a test and must be put back. Load gives the caller a bitmap of its own, while
 * LoadShared hands out one counted bitmap per name, which clips can keep alive after its loaders
 * have let go.
 */
#include "groundwork/archive/archive.h"
#include "groundwork/file/scramble.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/testing/tempfolder.h"
#include "groundwork/vfs/virtualfilemanager.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Pixels given as red, green, blue, alpha.
using Pixels = std::vector<Rgba>;

// Packs the pixels row by row without padding, 3 or 4 bytes each; `alpha` must match the rgb: or
// rgba: prefix that Convert puts in its command.
std::string Raw(Pixels const& pixels, bool alpha)
{
    std::string bytes;
    for (Rgba const& p : pixels) {
        bytes += char(p.r);
        bytes += char(p.g);
        bytes += char(p.b);
        if (alpha)
            bytes += char(p.a);
    }
    return bytes;
}

class BitmapFiles : public TempFolder {
protected:
    // A skip in SetUp keeps the test body from running, so without ImageMagick every test of this
    // fixture is skipped.
    void SetUp() override
    {
        TempFolder::SetUp();
        if (std::system("command -v convert >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "ImageMagick's convert is not installed (scripts/packages.d/images.txt)";
    }

    // Writes the pixels through ImageMagick into `name` (relative to the
    // current folder); `type` is its output prefix ("png", "gif", "bmp3", ...).
    void Convert(std::string const& name, std::string const& type, int width, int height, Pixels const& pixels,
        bool alpha, std::string const& options = "")
    {
        std::string const raw = name + ".raw";
        // The command names its files without a folder, so install/ has to be the current folder
        // when it runs. `options` stands between input and output and is split into words by the
        // shell.
        PutHere(raw, Raw(pixels, alpha));
        std::string const command = "convert -size " + std::to_string(width) + "x" + std::to_string(height)
            + " -depth 8 " + (alpha ? "rgba:" : "rgb:") + raw + " " + options + " " + type + ":" + name;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::remove(raw.c_str());
    }

    // Files of the current folder.
    void PutHere(std::string const& name, std::string const& bytes) const { Put(At("install/" + name), bytes); }
    std::string GetHere(std::string const& name) const { return Get(At("install/" + name)); }

    static Pixels Read(Bitmap const* bitmap)
    {
        // Copies the pixels, so the result outlives the bitmap. It relies on rows lying one after
        // the other without padding.
        Rgba const* image = bitmap->GetImage();
        return Pixels(image, image + size_t(bitmap->GetWidth()) * size_t(bitmap->GetHeight()));
    }

    // The single shared manager: whatever a test leaves cached or set is still there for the next
    // one.
    BitmapManager& manager = BitmapManager::Instance();
};

// A 3 x 2 picture: the first row opaque colours, the second three alphas.
Pixels const kAlphaPicture {
    { 255, 0, 0, 255 }, { 0, 255, 0, 128 }, { 0, 0, 255, 0 },
    { 10, 20, 30, 64 }, { 200, 100, 50, 255 }, { 1, 2, 3, 128 },
};

TEST_F(BitmapFiles, DecodesEveryFormatTopDownWithItsAlpha)
{
    Convert("alpha.png", "png", 3, 2, kAlphaPicture, true);
    Bitmap* png = manager.Load("alpha.png", true);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(Read(png), kAlphaPicture);
    EXPECT_EQ(png->GetFilename(), "alpha.png");
    manager.Destroy(png);

    // GIF: the palette's transparent index becomes alpha 0, everything else 255.
    Pixels const gifIn { { 255, 0, 0, 255 }, { 0, 0, 0, 0 }, { 0, 0, 255, 255 }, { 0, 0, 0, 0 } };
    Convert("see.gif", "gif", 2, 2, gifIn, true);
    Bitmap* gif = manager.Load("see.gif", true);
    ASSERT_NE(gif, nullptr);
    Pixels const gifOut = Read(gif);
    ASSERT_EQ(gifOut.size(), 4u);
    EXPECT_EQ(gifOut[0], Rgba(255, 0, 0, 255));
    // Only alpha is checked for the transparent pixels, because the colour behind a transparent
    // index does not matter.
    EXPECT_EQ(gifOut[1].a, 0);
    EXPECT_EQ(gifOut[2], Rgba(0, 0, 255, 255));
    EXPECT_EQ(gifOut[3].a, 0);
    manager.Destroy(gif);

    Pixels opaque;
    // Each pixel differs from the others, so a flipped or shifted row shows up; BMP files usually
    // store the bottom row first.
    for (int i = 0; i < 4 * 3; ++i)
        opaque.push_back(Rgba(uint8_t(i * 20), uint8_t(255 - i * 20), uint8_t(i * 7), 255));
    Convert("flat.bmp", "bmp3", 4, 3, opaque, false);
    Bitmap* bmp = manager.Load("flat.bmp", true);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(Read(bmp), opaque);
    manager.Destroy(bmp);

    // JPEG within a small tolerance: large flat areas of two colours.
    Pixels blocks;
    // The colours meet at x = 8, the edge of JPEG's 8 x 8 blocks, and 1x1 sampling keeps full
    // colour resolution, so neither half bleeds into the other.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            blocks.push_back(x < 8 ? Rgba(200, 40, 40, 255) : Rgba(30, 30, 220, 255));
    Convert("blocks.jpg", "jpg", 16, 16, blocks, false, "-quality 100 -sampling-factor 1x1");
    Bitmap* jpg = manager.Load("blocks.jpg", true);
    ASSERT_NE(jpg, nullptr);
    Pixels const jpgOut = Read(jpg);
    ASSERT_EQ(jpgOut.size(), blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_NEAR(jpgOut[i].r, blocks[i].r, 6) << i;
        EXPECT_NEAR(jpgOut[i].g, blocks[i].g, 6) << i;
        EXPECT_NEAR(jpgOut[i].b, blocks[i].b, 6) << i;
        EXPECT_EQ(jpgOut[i].a, 255) << i;
    }
    manager.Destroy(jpg);

    // TGA by hand (ImageMagick sets a wrong origin bit): 32 bits, top-left origin.
    std::string tga(18, '\0');
    // Uncompressed true colour, 3 wide, 2 high, 32 bits a pixel; 0x28 is 8 alpha bits plus the
    // top-left origin bit 0x20. The other header bytes stay 0, and the pixels follow as blue,
    // green, red, alpha.
    tga[2] = 2;
    tga[12] = 3;
    tga[14] = 2;
    tga[16] = 32;
    tga[17] = 0x28;
    for (Rgba const& p : kAlphaPicture) {
        tga += char(p.b);
        tga += char(p.g);
        tga += char(p.r);
        tga += char(p.a);
    }
    PutHere("hand.tga", tga);
    Bitmap* targa = manager.Load("hand.tga", true);
    ASSERT_NE(targa, nullptr);
    EXPECT_EQ(Read(targa), kAlphaPicture);
    manager.Destroy(targa);
}

TEST_F(BitmapFiles, ScrambledAndArchivedFilesLoadAlike)
{
    Convert("plain.png", "png", 3, 2, kAlphaPicture, true);
    std::string const bytes = GetHere("plain.png");
    // The marker goes on before the scrambling, so it is scrambled along with the picture.
    std::string scrambled = bytes + "XICRYPTEDFILE";
    xEncrypt(scrambled.data(), uint32_t(scrambled.size()));
    PutHere("scrambled.png", scrambled);

    Put(At("src/inside.png"), bytes);
    Put(At("src/hidden.png"), scrambled);
    {
        // The inner scope destroys `archive` before the virtual file manager opens the same file.
        CArchive archive;
        ASSERT_EQ(archive.OpenNew(At("pictures.kpk").c_str()), 1);
        ASSERT_EQ(archive.AddFile(At("src/inside.png").c_str(), "pics/inside.png", 0, 0), 1);
        ASSERT_EQ(archive.AddFile(At("src/hidden.png").c_str(), "pics/hidden.png", 1, 0), 1);
    }
    ASSERT_TRUE(VirtualFileManager::Instance().OpenArchive(At("pictures.kpk"), false));
    // The last name differs in case from the stored pics/hidden.png, so this also checks that
    // archived names are found regardless of case.
    for (char const* name : { "scrambled.png", "pics/inside.png", "PICS/Hidden.png" }) {
        Bitmap* bitmap = manager.Load(name, true);
        ASSERT_NE(bitmap, nullptr) << name;
        EXPECT_EQ(Read(bitmap), kAlphaPicture) << name;
        manager.Destroy(bitmap);
    }
    VirtualFileManager::Instance().CloseArchive(At("pictures.kpk"));
}

TEST_F(BitmapFiles, NamesPickTheFormatAndFailuresSayWhy)
{
    Convert("pic.png", "png", 3, 2, kAlphaPicture, true);
    PutHere("SHOUT.PNG", GetHere("pic.png"));
    PutHere("noextension", GetHere("pic.png"));
    PutHere("pic.wmf", GetHere("pic.png"));
    // A signature wins over the extension: this PNG is named as a bitmap.
    PutHere("disguised.bmp", GetHere("pic.png"));
    // 60 bytes hold the 8-byte signature and the 25-byte header chunk but not the whole picture,
    // so the format is recognised and decoding fails.
    PutHere("broken.png", GetHere("pic.png").substr(0, 60));

    ox::log::CaptureSink sink;
    Bitmap* shout = manager.LoadShared("SHOUT.PNG");
    ASSERT_NE(shout, nullptr);
    EXPECT_EQ(Read(shout), kAlphaPicture);
    manager.Destroy(shout);
    Bitmap* disguised = manager.Load("disguised.bmp", true);
    ASSERT_NE(disguised, nullptr);
    manager.Destroy(disguised);
    // The extension decides first: this file and pic.wmf hold the same PNG bytes as the pictures
    // loaded above, but the signature counts only under a supported extension.
    EXPECT_EQ(manager.Load("noextension", true), nullptr);
    EXPECT_TRUE(sink.Contains("render.bitmapmanager: Unsupported bitmap format of file(noextension)."));
    EXPECT_EQ(manager.Load("pic.wmf", true), nullptr);
    EXPECT_TRUE(sink.Contains("Unsupported bitmap format of file(pic.wmf)."));
    EXPECT_EQ(manager.Load("broken.png", true), nullptr);
    EXPECT_TRUE(sink.Contains("BitmapManager::Load: Unable to decode broken.png"));

    sink.Clear();
    // With false a missing file is silent, whereas LoadShared below reports both the reason and
    // the failed cache entry.
    EXPECT_EQ(manager.Load("absent.png", false), nullptr);
    EXPECT_TRUE(sink.Lines().empty());
    EXPECT_EQ(manager.LoadShared("absent.png"), nullptr);
    EXPECT_TRUE(sink.Contains("Failed to load bitmap(absent.png): File not found."));
    EXPECT_TRUE(sink.Contains("Failed to insert bitmap in cache(absent.png)."));
}

TEST_F(BitmapFiles, HugeClaimsFailBeforeAnythingIsAllocated)
{
    // A valid PNG signature and header claiming 70,000 x 70,000 pixels.
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0dIHDR", 8);
    // 0x00011170 is 70000, given for both width and height. The explicit length keeps the zero
    // bytes, which would otherwise end the string.
    png += std::string("\0\x01\x11\x70\0\x01\x11\x70\x08\x06\0\0\0", 13);
    png += std::string(4, '\0');
    PutHere("huge.png", png);
    ox::log::CaptureSink sink;
    EXPECT_EQ(manager.Load("huge.png", true), nullptr);
    EXPECT_TRUE(sink.Contains("BitmapManager::Load: Image too large: huge.png (70000 x 70000, at most 8192 on a side)"));
    // The limit is a setting, never past the largest side a picture can have.
    manager.SetImageSideLimit(100000);
    EXPECT_EQ(manager.Load("huge.png", true), nullptr);
    EXPECT_TRUE(sink.Contains("(70000 x 70000, at most 16384 on a side)"));
    // The manager outlives this test, so the default limit goes back.
    manager.SetImageSideLimit(platform::kDefaultImageSideLimit);
}

TEST_F(BitmapFiles, SharedBitmapsLiveUntilTheirLastHolderGoes)
{
    Convert("one.png", "png", 3, 2, kAlphaPicture, true);
    PutHere("One.png", GetHere("one.png"));
    ox::log::CaptureSink sink;

    Bitmap* first = manager.LoadShared("one.png");
    Bitmap* second = manager.LoadShared("one.png");
    Bitmap* other = manager.LoadShared("One.png");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other); // names differing in case are two entries
    // Destroy sets the caller's pointer to null, so this second pointer is kept to read the count;
    // it is good only while some holder remains.
    auto const* cached = static_cast<CachedBitmap const*>(first);
    EXPECT_EQ(cached->GetReferenceCount(), 2u);

    // A clip holds a reference: the bitmap outlives both of its own Destroys.
    BitmapClip* clip = manager.CreateClip(first, { 1, 0, -1, -1 });
    EXPECT_EQ(cached->GetReferenceCount(), 3u);
    EXPECT_TRUE(manager.Destroy(first));
    EXPECT_EQ(first, nullptr);
    EXPECT_TRUE(manager.Destroy(second));
    EXPECT_EQ(cached->GetReferenceCount(), 1u);
    Rgba pixel;
    ASSERT_TRUE(clip->GetPixel(0, 0, pixel));
    EXPECT_EQ(pixel, kAlphaPicture[1]);

    // A clip of the clip and a clone count as holders too.
    BitmapClip* inner = manager.CreateClip(clip, { 1, 1, 5, 5 });
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetRect(), render::Rectangle<int>(2, 1, 1, 1));
    BitmapClip* clone = manager.CloneClip(*inner);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetRect(), inner->GetRect());
    EXPECT_EQ(cached->GetReferenceCount(), 3u);
    EXPECT_EQ(manager.CreateClip(clip, { 2, 0, 1, 1 }), nullptr); // x outside the clip's width
    EXPECT_TRUE(manager.DestroyClip(inner));
    EXPECT_TRUE(manager.DestroyClip(clone));
    EXPECT_TRUE(manager.DestroyClip(clip));

    // The last holder gone, the next LoadShared decodes again.
    sink.Clear();
    Bitmap* again = manager.LoadShared("one.png");
    EXPECT_TRUE(sink.Contains("Bitmap successfully loaded. Filename(one.png)"));
    manager.Destroy(again);
    manager.Destroy(other);

    // Clips of bitmaps the manager does not share cannot be cut or cloned.
    Bitmap* loose = manager.Load("one.png", true);
    BitmapClip* looseClip = manager.CreateClip(loose);
    EXPECT_EQ(manager.CreateClip(looseClip, { 0, 0, 1, 1 }), nullptr);
    EXPECT_EQ(manager.CloneClip(*looseClip), nullptr);
    manager.DestroyClip(looseClip);
    manager.Destroy(loose);
}

TEST_F(BitmapFiles, ExitForgetsWhatIsStillCachedSoItsHoldersFreeItOnce)
{
    Convert("kept.png", "png", 3, 2, kAlphaPicture, true);
    Bitmap* kept = manager.LoadShared("kept.png");
    ASSERT_NE(kept, nullptr);
    ox::log::CaptureSink sink;
    // Exit logs the leftover by name and drops it from the cache without freeing it, so `kept`
    // stays usable.
    manager.Exit();
    EXPECT_TRUE(sink.Contains("BitmapManager::Exit - Not unloaded: kept.png"));
    // No longer cached: the holder's Destroy deletes it (once, under ASan).
    EXPECT_TRUE(manager.Destroy(kept));
}

} // namespace
