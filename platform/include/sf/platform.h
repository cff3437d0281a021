/*
 * Our stand-ins for the 16-bit system services the filters were written
 * against: global memory blocks, string routines, writing to a file
 * handle, the keyboard code page and floating-point set-up.
 *
 * Global blocks live in one process-wide table of 16-bit handles shared by
 * the host and every plug-in (a block can be handed from one to the other).
 * A locked block never moves.
 */
#ifndef SF_PLATFORM_H
#define SF_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

#if defined(SF_PLATFORM_BUILD)
#define SF_PLATFORM_API __attribute__((visibility("default")))
#else
#define SF_PLATFORM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint16_t HGLOBAL16;

enum {
  GMEM_FIXED = 0x0000,
  GMEM_MOVEABLE = 0x0002,
  GMEM_ZEROINIT = 0x0040,
  GHND = GMEM_MOVEABLE | GMEM_ZEROINIT
};

/* The largest block, as on the 16-bit system: a larger request (a size
 * taken from a document, as a rule) fails instead of taking gigabytes. */
#define SF_GLOBAL_MAXBYTES (16u * 1024u * 1024u)

/* 0 when the block cannot be had. Every block is zero-filled. */
SF_PLATFORM_API HGLOBAL16 GlobalAlloc(uint16_t flags, uint32_t bytes);
/* The same handle, or 0 on failure (the old block is then untouched).
 * A locked block is grown or shrunk in place or not at all. */
SF_PLATFORM_API HGLOBAL16 GlobalReAlloc(HGLOBAL16 block, uint32_t bytes, uint16_t flags);
/* The block's address, counting one more lock; null for an unknown handle. */
SF_PLATFORM_API void* GlobalLock(HGLOBAL16 block);
/* Non-zero while the block is still locked afterwards. */
SF_PLATFORM_API int16_t GlobalUnlock(HGLOBAL16 block);
/* 0 on success; the handle itself when it is unknown or already freed. */
SF_PLATFORM_API HGLOBAL16 GlobalFree(HGLOBAL16 block);
/* Size in bytes, 0 for an unknown handle. */
SF_PLATFORM_API uint32_t GlobalSize(HGLOBAL16 block);
/* The handle of a locked block's address in the low word, 0 when none. */
SF_PLATFORM_API uint32_t GlobalHandle(const void* address);

/* String routines; lstrcmp compares bytes as unsigned values. */
SF_PLATFORM_API char* lstrcpy(char* destination, const char* source);
SF_PLATFORM_API char* lstrcat(char* destination, const char* source);
SF_PLATFORM_API int16_t lstrlen(const char* text);
SF_PLATFORM_API int16_t lstrcmp(const char* a, const char* b);

/* Writes to a POSIX descriptor, looping over partial writes: the count
 * written, or 0xFFFF on failure. */
SF_PLATFORM_API uint16_t LWrite(int handle, const void* buffer, uint16_t count);

/* The keyboard code page; 1252 unless the host sets another. */
SF_PLATFORM_API uint16_t GetKBCodePage(void);
SF_PLATFORM_API void PlatformSetKBCodePage(uint16_t codePage);

/* Floating-point set-up around chart steps: attaching and releasing always
 * succeed here; a step reports failure when the arithmetic raised an
 * invalid-operation, division-by-zero or overflow flag. */
SF_PLATFORM_API int16_t FpAttach(void);
SF_PLATFORM_API void FpRelease(void);
SF_PLATFORM_API void FpStepBegin(void);
SF_PLATFORM_API int16_t FpStepFailed(void);

/* ---- test controls and counts ---- */
/* Refuse allocations that would take the live bytes above the limit
 * (0: no limit). */
SF_PLATFORM_API void PlatformSetAllocLimit(uint64_t bytes);
/* Fail the n-th allocation from now on (1 = the next one; 0: never). */
SF_PLATFORM_API void PlatformFailNthAlloc(uint32_t n);
/* Fail the n-th FpAttach from now on (1 = the next one; 0: never). */
SF_PLATFORM_API void PlatformFailFpAttach(uint32_t n);
/* Allocations attempted since the last PlatformResetCounts. */
SF_PLATFORM_API uint32_t PlatformAllocCount(void);
SF_PLATFORM_API uint32_t PlatformLiveBlocks(void);
SF_PLATFORM_API uint64_t PlatformLiveBytes(void);
/* Frees of unknown or already freed handles. */
SF_PLATFORM_API uint32_t PlatformBadFrees(void);
SF_PLATFORM_API void PlatformResetCounts(void);

#ifdef __cplusplus
}
#endif

#endif
