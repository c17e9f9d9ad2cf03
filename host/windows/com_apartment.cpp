#include "com_apartment.h"

#include <objbase.h>

namespace host::windows {

ComApartment::ComApartment()
{
    // S_OK and S_FALSE both count and must be balanced; RPC_E_CHANGED_MODE must not
    m_initialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

ComApartment::~ComApartment()
{
    if (m_initialized)
        CoUninitialize();
}

} // namespace host::windows
