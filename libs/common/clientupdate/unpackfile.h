#pragma once

#include <cstdint>
#include <string>

// The library's default unpack callback: turns the downloaded file
// `packedFileName` (below `sourceFolder`) into its installed form below
// `targetFolder`, by its extension, compared without regard to case: "kpk"
// block-compressed, "zpk" LZSS-compressed, "rpk" stored, "bsd" a BSDIFF40
// patch of `oldFileName` (below `sourceFolder`). The target is `unpackName`
// when it is not empty, else the packed name without its last extension;
// on success `unpackName` receives that name.
//
// Reads go where the file layer reads, writes where it writes. The target
// must stay inside `targetFolder` (no absolute name, no "..", no link out);
// a second try after a failed first reads the packed name as given from the
// current folder but still writes only the target. 1 on success, else 0
// with a line on "clientupdate.fversion"; a failed unpack may leave a
// partial target behind, which the caller discards.
int32_t Callback_UnpackFile(char const* sourceFolder, char const* targetFolder, char const* packedFileName,
    std::string& unpackName, char const* oldFileName);
