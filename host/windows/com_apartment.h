#pragma once

namespace host::windows {

// COM for the calling thread as a single-threaded apartment, for the lifetime of the
// object. It uninitialises only what it initialised: a thread that already belongs to
// another kind of apartment is left as it is.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    // Whether COM is initialised for this thread by this object (also when it already
    // was, as a single-threaded apartment).
    bool initialized() const { return m_initialized; }

private:
    bool m_initialized = false;
};

} // namespace host::windows
