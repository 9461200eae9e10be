#pragma once

// Internal to the client layer: a status whose failures become FbError, and a guard for
// interfaces.

#include "fb/FbClient.h"
#include "fb/FbError.h"

#include <firebird/Interface.h>

namespace fb::detail {

// Throws at the very call that failed. A status checked only after a batch of calls loses
// the first failure: the wrapper clears an earlier error when the next call begins, so a
// later, misleading error (or none) would surface instead of the cause.
//
// One status serves any number of calls; an error it has thrown is cleared, so the next
// call starts clean. Code that tolerates a failure says so with try/catch.
class Status final : public Firebird::BaseStatusWrapper<Status>
{
public:
    Status() : BaseStatusWrapper(Client::instance().master()->getStatus()) {}
    ~Status() { status->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    // Called by the interface templates after every call.
    static void checkException(Status* s)
    {
        if (s->dirty && (s->status->getState() & Firebird::IStatus::STATE_ERRORS)) {
            FbError e = FbError::fromStatus(s->status);
            s->clearException();
            throw e;
        }
    }
};

// Releases an interface on every path unless ownership was taken back (p = nullptr).
template <class T> struct Released
{
    T* p = nullptr;
    ~Released()
    {
        if (p)
            p->release();
    }
};

} // namespace fb::detail
