/* For the tests under Wine only, which lacks this DLL of Windows 10: libvips takes its
   random bytes from ProcessPrng, which is BCryptGenRandom with the system's generator. */
#include <windows.h>
#include <bcrypt.h>

__declspec(dllexport) BOOL WINAPI ProcessPrng(PBYTE data, SIZE_T size) {
    return BCryptGenRandom(NULL, data, (ULONG)size, BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}
