/*
 * Keeps the recorded name, size and CRC of one file in two forms, norm and packed, and can compare
 * them with what lies on disk. The have-flag of a value must be set to 1 through its state setter
 * before the value can be stored or read; until then an access logs an error and changes nothing.
 * The methods with Real in their names use only the stored name and its flag, then ask the disk,
 * so they show the present state and leave the recorded size and CRC alone.
 */
#include "common/clientupdate/fvnormfile.h"

#include "groundwork/checksum/crc32.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/log/log.h"

namespace {
ox::log::Log const log("clientupdate.modulehandler");
}

char const* CFVNormFile::GetNormName() const
{
    if (m_haveNormName != 1) {
        log.Error("CFVNormFile::GetNormName:haveNormName is not TRUE");
        return nullptr;
    }
    return m_names.Norm();
}

// A recorded size may itself be 0, so the result alone does not tell an empty file from a missing
// size. Ask HaveNormFileSize first, which also avoids the log entry.
uint32_t CFVNormFile::GetNormFileSize() const
{
    if (m_haveNormFileSize != 1) {
        log.Error("CFVNormFile::GetNormFileSize:haveNormFileSize is not TRUE");
        return 0;
    }
    return m_normFileSize;
}

uint32_t CFVNormFile::GetNormCRC() const
{
    if (m_haveNormCRC != 1) {
        log.Error("CFVNormFile::GetNormCRC:haveNormCRC is not TRUE");
        return 0;
    }
    return m_normCRC;
}

char const* CFVNormFile::GetPackedName() const
{
    if (m_havePackedName != 1) {
        log.Error("CFVNormFile::GetPackedName:havePackedName is not TRUE");
        return nullptr;
    }
    return m_names.Packed();
}

uint32_t CFVNormFile::GetPackedFileSize() const
{
    if (m_havePackedFileSize != 1) {
        log.Error("CFVNormFile::GetPackedFileSize:havePackedFileSize is not TRUE");
        return 0;
    }
    return m_packedFileSize;
}

uint32_t CFVNormFile::GetPackedCRC() const
{
    if (m_havePackedCRC != 1) {
        log.Error("CFVNormFile::GetPackedCRC:havePackedCRC is not TRUE");
        return 0;
    }
    return m_packedCRC;
}

// Needs SetNormNameState(1) first. After that SetNormName("a.dll") stores the name and returns 1;
// without it the same call only logs. A null name is refused and the old name stays.
int32_t CFVNormFile::SetNormName(char const* name)
{
    if (m_haveNormName != 1)
        return log.Error("CFVNormFile::SetNormName:haveNormName is not TRUE");
    if (!name)
        return log.Error("CFVNormFile::SetNormName: input name is NULL");
    m_names.SetNorm(name);
    return 1;
}

int32_t CFVNormFile::SetNormFileSize(uint32_t size)
{
    if (m_haveNormFileSize != 1)
        return log.Error("CFVNormFile::SetNormFileSize:haveNormFileSize is not TRUE");
    m_normFileSize = size;
    return 1;
}

int32_t CFVNormFile::SetNormCRC(uint32_t crc)
{
    if (m_haveNormCRC != 1)
        return log.Error("CFVNormFile::SetNormCRC:haveNormCRC is not TRUE");
    m_normCRC = crc;
    return 1;
}

int32_t CFVNormFile::SetPackedName(char const* name)
{
    if (m_havePackedName != 1)
        return log.Error("CFVNormFile::SetPackedName:havePackedName is not TRUE");
    if (!name)
        return log.Error("CFVNormFile::SetPackedName: input name is NULL");
    m_names.SetPacked(name);
    return 1;
}

int32_t CFVNormFile::SetPackedFileSize(uint32_t size)
{
    if (m_havePackedFileSize != 1)
        return log.Error("CFVNormFile::SetPackedFileSize:havePackedFileSize is not TRUE");
    m_packedFileSize = size;
    return 1;
}

int32_t CFVNormFile::SetPackedCRC(uint32_t crc)
{
    if (m_havePackedCRC != 1)
        return log.Error("CFVNormFile::SetPackedCRC:havePackedCRC is not TRUE");
    m_packedCRC = crc;
    return 1;
}

// An unset name is an ordinary "no" here and is not logged, unlike in the getters. The flag is
// tested first, so the disk is never asked about a name that was not set.
int32_t CFVNormFile::RealFile_ExistsNormName() const
{
    return m_haveNormName == 1 && xFileExists(m_names.Norm()) ? 1 : 0;
}

int32_t CFVNormFile::Realfile_ExistsPackedName() const
{
    return m_havePackedName == 1 && xFileExists(m_names.Packed()) ? 1 : 0;
}

// Works the checksum out from the file's contents on each call and does not touch m_normCRC; a
// caller checks a file by comparing the result with GetNormCRC.
int32_t CFVNormFile::RealFile_GetNormCRC(uint32_t& crc) const
{
    if (m_haveNormName != 1)
        return log.Error("CFVNormFile::RealFile_GetNormCRC: haveNormName is FALSE");
    return xCalcFileCrc(m_names.Norm(), crc, XCRC32_POLYNOMIAL) ? 1 : 0;
}

int32_t CFVNormFile::RealFile_GetPackedCRC(uint32_t& crc) const
{
    if (m_havePackedName != 1)
        return log.Error("CFVNormFile::RealFile_GetPackedCRC: havePackedName is FALSE");
    return xCalcFileCrc(m_names.Packed(), crc, XCRC32_POLYNOMIAL) ? 1 : 0;
}

// Success is the return value, not the size: an empty file can give 1 with a size of 0.
int32_t CFVNormFile::RealFile_GetPackedFileSize(uint32_t& size) const
{
    if (m_havePackedName != 1)
        return log.Error("CFVNormFile::RealFile_GetPackedFileSize: havePackedName is FALSE");
    return xFileSize(m_names.Packed(), &size) ? 1 : 0;
}
