#pragma once

#include <cstdint>
#include <string>

class CLList;
class SFVersionDownloadItem;

// The update run's callback table: the host installs one plain function per
// callback before a run; the run calls them on its own thread. One table per
// process, shared by every run; a setter overwrites its slot and a run reads
// each slot at the moment of the call, so a change takes effect in the next
// call. Slots are atomic, so a host may set them while another thread runs.

using FVersionUnpackFile = int32_t (*)(char const* sourceFolder, char const* targetFolder, char const* packedFile,
    std::string& unpackName, char const* normalName);
// `items` holds SFVersionDownloadItem pointers, `sites` SFtpSite pointers
// (both not owned, valid for the call); a nonzero `abort` abandons the update.
using FVersionDownload = int32_t (*)(CLList& items, CLList& sites, int32_t& abort);
using FVersionCount = int32_t (*)(int count);
using FVersionProgress = int32_t (*)(int done, int total);
using FVersionStep = int32_t (*)();
using FVersionUnpackStart = int32_t (*)(int32_t files);
using FVersionUnpackProgress = int32_t (*)(char const* packedFile);
using FVersionItem = int32_t (*)(SFVersionDownloadItem* item);
using FVersionRestart = void (*)(int32_t fullRestart);
using FVersionNotice = void (*)();
using FVersionMessageBox = void (*)(char const* heading, char const* message);

void FVersion_SetCallBack_UnpackFile(FVersionUnpackFile callback);
void FVersion_SetCallBack_Download(FVersionDownload callback);
void FVersion_SetCallBack_CheckStartModules(FVersionCount callback);
void FVersion_SetCallBack_CheckStartFiles(FVersionCount callback);
void FVersion_SetCallBack_CheckProgressModuleDone(FVersionProgress callback);
void FVersion_SetCallBack_CheckProgressFileDone(FVersionProgress callback);
void FVersion_SetCallBack_CheckEnd(FVersionStep callback);
void FVersion_SetCallBack_LoadStart(FVersionStep callback);
void FVersion_SetCallBack_LoadEnd(FVersionStep callback);
void FVersion_SetCallBack_SaveStart(FVersionStep callback);
void FVersion_SetCallBack_SaveEnd(FVersionStep callback);
void FVersion_SetCallBack_UnpackStart(FVersionUnpackStart callback);
void FVersion_SetCallBack_UnpackProgress(FVersionUnpackProgress callback);
void FVersion_SetCallBack_UnpackEnd(FVersionStep callback);
void FVersion_SetCallBack_IsInCache(FVersionItem callback);
void FVersion_SetCallBack_CopyCache(FVersionItem callback);
void FVersion_SetCallBack_Restart(FVersionRestart callback);
void FVersion_SetCallBack_DownloadComplete(FVersionNotice callback);
void FVersion_SetCallBack_MissingCriticalFiles(FVersionNotice callback);
void FVersion_SetCallback_MessageBox(FVersionMessageBox callback);

// Defaults for hosts that need no reaction: they return 1 at once or do
// nothing. Callback_UnpackFile is in unpackfile.h.
int32_t Callback_LoadStart();
int32_t Callback_LoadEnd();
int32_t Callback_SaveStart();
int32_t Callback_SaveEnd();
int32_t Callback_CheckEnd();
int32_t Callback_UnpackStart(int32_t files);
int32_t Callback_UnpackProgress(char const* packedFile);
int32_t Callback_UnpackEnd();
int32_t Callback_Download(CLList& items, CLList& sites, int32_t& abort);
int32_t Callback_CheckStart(int32_t a, int32_t b, int32_t c);
int32_t Callback_CheckProgress();
void CallBack_Restart(int32_t fullRestart);
void CallBack_DownloadComplete();
void CallBack_MissingCriticalFiles();

// What the run sees of the table.
namespace fversion {

// 1 when every slot a run needs is set; else one line naming the first miss
// (UnpackFile, Download, IsInCache, CopyCache and MessageBox are not tested
// here) and 0.
int32_t ValidateCallbacks();
// The online pass needs the four slots ValidateCallbacks leaves out; 1 when
// they are set, else one line and 0.
int32_t ValidateOnlineCallbacks();
// Hands heading and message to the MessageBox callback; nothing when unset.
void MessageBox(char const* heading, char const* message);

FVersionUnpackFile UnpackFile();
FVersionDownload Download();
FVersionCount CheckStartModules();
FVersionCount CheckStartFiles();
FVersionProgress CheckProgressModuleDone();
FVersionProgress CheckProgressFileDone();
FVersionStep CheckEnd();
FVersionStep LoadStart();
FVersionStep LoadEnd();
FVersionUnpackStart UnpackStart();
FVersionUnpackProgress UnpackProgress();
FVersionStep UnpackEnd();
FVersionItem IsInCache();
FVersionItem CopyCache();
FVersionRestart Restart();
FVersionNotice DownloadComplete();
FVersionNotice MissingCriticalFiles();

// Test hook: empties every slot.
void ResetCallbacksForTesting();

} // namespace fversion
