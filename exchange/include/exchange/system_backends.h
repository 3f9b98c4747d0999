#pragma once
// This system's back-ends for the import and export wizards: the vCard contact stores, the
// phone on the serial line of the settings and the SIM card through the kit.
#include "exchange/backends.h"
#include "exchange/phone.h"

namespace exchange {

// The phone book behind the wizards' phone interface, waiting as `timing` says.
EXCHANGE_API std::shared_ptr<IPhoneBook> MakeSerialPhoneBook(const PhoneTiming& timing);

// Points every factory of Backends() that is still unset at this system's back-end.
EXCHANGE_API void UseSystemBackends();

}  // namespace exchange
