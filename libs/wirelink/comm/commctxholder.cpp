/*
 * Takes the constructing thread's context once and keeps that pointer.
 */
#include "wirelink/comm/commctxholder.h"

#include "wirelink/socket/commcontext.h"

CCommCtxHolder::CCommCtxHolder()
    : m_context(xGetContext())
{
}
