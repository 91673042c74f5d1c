/*
 * Ties the sample's lifetime to its item; a failed allocation leaves the pointer null.
 */
#include "groundwork/sound/samplecontaineritem.h"

#include "groundwork/sound/milessample.h"

#include <new>

CSampleContainerItem::CSampleContainerItem(int make)
{
    if (make)
        m_sample = new (std::nothrow) CMilesSample();
}

CSampleContainerItem::~CSampleContainerItem() { delete m_sample; }
