#pragma once

#include <windows.h>

// COM for the UI toolkit and the system dialogs it opens: a single-threaded apartment
// on the thread that makes it, for as long as the object lives.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HRESULT _result;
};
