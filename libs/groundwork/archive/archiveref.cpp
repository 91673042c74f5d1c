/*
 * Creates, replaces and destroys the owned archive where CArchive is a complete type.
 */
#include "groundwork/archive/archiveref.h"

#include "groundwork/archive/archive.h"

ArchiveRef::ArchiveRef() = default;
ArchiveRef::~ArchiveRef() = default;

void ArchiveRef::SetArchive(std::unique_ptr<CArchive> archive) { m_archive = std::move(archive); }
