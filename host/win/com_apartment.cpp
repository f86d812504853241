#include "com_apartment.h"

#include <objbase.h>

ComApartment::ComApartment() : _result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}

ComApartment::~ComApartment()
{
    // Only a successful initialisation is balanced; a thread already in another
    // apartment was not initialised here.
    if (SUCCEEDED(_result))
        CoUninitialize();
}
