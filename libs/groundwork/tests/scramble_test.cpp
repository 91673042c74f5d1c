/*
 * Tests the byte scrambling of files and the 13-byte marker that tells a scrambled file from a
 * plain one. xCryptFile scrambles a file in place and adds the scrambled marker at its end.
 * xIsCrypt looks for that marker in memory and xIsFileCrypt in an open file, within the bounds set
 * on it.
 */
#include "groundwork/file/file.h"
#include "groundwork/file/scramble.h"
#include "groundwork/testing/tempfolder.h"

#include <cstring>
#include <gtest/gtest.h>

TEST(Scramble, MarkerIsRecognisedByTheLastThirteenBytesAlone)
{
    char marker[] = "XICRYPTEDFILE";
    xEncrypt(marker, 13);
    EXPECT_EQ(xIsCrypt(marker, 13), 1);
    // Twelve bytes are too few to hold the marker.
    EXPECT_EQ(xIsCrypt(marker + 1, 12), 0);
    EXPECT_EQ(xIsCrypt(nullptr, 13), 0);
    char plain[] = "XICRYPTEDFILE";
    // Only the scrambled form of the marker counts, not its readable text.
    EXPECT_EQ(xIsCrypt(plain, 13), 0);
    std::string text = "abc";
    xEncrypt(text.data(), 3);
    EXPECT_NE(text, "abc");
    xDecrypt(text.data(), 3);
    EXPECT_EQ(text, "abc");
}

using ScrambleFile = TempFolder;

TEST_F(ScrambleFile, CryptFileRoundTripsAndTheOpenFileIsTested)
{
    std::string const plain = "some \x00 plain bytes\n" + std::string(1000, 'z');
    std::string const name = At("data.bin");
    Put(name, plain);
    {
        CFile file;
        ASSERT_TRUE(file.Open(name.c_str(), XFILE_READ));
        EXPECT_EQ(xIsFileCrypt(&file), 0);
    }
    ASSERT_EQ(xCryptFile(name.c_str()), 1);
    std::string scrambled = Get(name);
    ASSERT_EQ(scrambled.size(), plain.size() + 13);
    EXPECT_EQ(xIsCrypt(scrambled.data(), static_cast<uint32_t>(scrambled.size())), 1);
    {
        CFile file;
        ASSERT_TRUE(file.Open(name.c_str(), XFILE_READ));
        // The window runs from byte 5 to the end of the file, so the marker is still its last 13
        // bytes.
        file.SetFileBounds(5, 0);
        EXPECT_EQ(xIsFileCrypt(&file), 1);
        uint32_t position = 99;
        ASSERT_EQ(file.GetPos(&position, 0), 1);
        EXPECT_EQ(position, 0u); // left at the start of the window
        file.SetFileBounds(0, 20); // a window that does not end with the marker
        EXPECT_EQ(xIsFileCrypt(&file), 0);
    }
    // The marker was scrambled along with the rest, so everything is decrypted before its 13 bytes
    // are cut off.
    xDecrypt(scrambled.data(), static_cast<uint32_t>(scrambled.size()));
    scrambled.resize(scrambled.size() - 13);
    EXPECT_EQ(scrambled, plain);
    EXPECT_EQ(xCryptFile(At("missing").c_str()), 0);
    EXPECT_EQ(xIsFileCrypt(nullptr), 0);
}
