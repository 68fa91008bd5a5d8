// The internal-flash service run from a card. When the card task finds a
// card whose root holds a valid script "movinand.inf", the procedure copies
// an image onto the flash (COPY, only when the flash's signature differs
// from the script's), compares a card image or directory tree with the
// flash, or writes an image of the flash onto the card (COMPARE and IMAGE,
// only when the signature equals the script's). Before the method runs
// every task but the card, view and display tasks is shut down and the
// chart task ended, its drawing buffer then serving as the compare buffers;
// a full-screen layer shows the progress. The final "DONE: " or "ERROR: "
// screen stays 10 s; then COPY resets the unit (exit status 10) and COMPARE
// and IMAGE stay on it until the power goes.
//
// The script: its first 512 bytes, cut into lines at runs of CR and LF, the
// first 10 lines looked at. A line gives a key (the text before its first
// "=", blanks around it dropped, compared exactly) and a value (everything
// after that "=", blanks around it dropped); an empty key or value gives
// nothing. FILE is the card path of the image or directory, METHOD one of
// COPY, COMPARE and IMAGE in any case, SIGNATURE the content's signature.
// The first line giving a key counts.
//
// The card's directory is never copied onto the flash: a directory COPY ends
// in the error screen. Paths longer than 126 characters end there too. A
// FILE with a ".." component is refused like an invalid script: it would
// name something outside the card.
#pragma once

#include "graphics/g_types.h"
#include "kernel/l_types.h"
#include "ui/u_view.h"

#include <cstddef>

constexpr LAYER_ID COLOR_TEST9_PRIORITY = 83;
constexpr size_t MOVINAND_MESSAGE_BYTES = 100;
constexpr size_t MOVINAND_INF_BYTES = 512;
constexpr U32 MOVINAND_INF_LINES = 10;
constexpr U32 MOVINAND_CHUNK_BYTES = 1u << 20;
constexpr U32 MOVINAND_UNIT_BYTES = 16u << 10;

typedef enum tag_MOVINAND_METHOD : int {
    MOVINAND_METHOD_UNDEFINED = 0,
    MOVINAND_METHOD_COPY = 1,
    MOVINAND_METHOD_COMPARE = 2,
    MOVINAND_METHOD_IMAGE = 3,
} MOVINAND_METHOD;

// The parsed script; both texts are partition-allocator buffers the caller
// frees (H_MEMORY_vFree).
typedef struct tag_MOVINAND_INF_DATA {
    char* pFileName;
    char* pSignature;
    MOVINAND_METHOD eMethod;
} MOVINAND_INF_DATA;

// The service for the card in the slot: FALSE when it did nothing (no or an
// invalid script, or the signature says no). Once a method has started it
// does not return.
BOOLEAN U_MOVINAND_bUpdateMoviNAND(int numID);

// The script at the host path; TRUE only with all three keys and a known
// method, the values then in *pInfData (else both null).
BOOLEAN U_MOVINAND_bParseMovinandInf(const char* pMovinandInf, MOVINAND_INF_DATA* pInfData);
// The same over the script's bytes (at most 512 counted).
BOOLEAN U_MOVINAND_bParseMovinandInfText(const char* pcText, size_t szBytes, MOVINAND_INF_DATA* pInfData);
// The value of pKey in one line as a new buffer, or null.
char* U_MOVINAND_psParseMovinandInfLine(const char* pLine, const char* pKey);

// The methods, on host paths; each sets its result message and returns TRUE
// on success.
BOOLEAN U_MOVINAND_bCompareDirectory(const char* pDirName1, const char* pDirName2, BOOLEAN bRecursive);
BOOLEAN U_MOVINAND_bCompareFile(const char* pFileName1, const char* pFileName2, const char* pBaseFileName);
BOOLEAN U_MOVINAND_bCompareDirectoryToMovinand(const char* pMmcDirName, const char* pSignature,
                                               const char* pMovinandSig);
BOOLEAN U_MOVINAND_bCompareImageToMovinand(const char* pImageName);
BOOLEAN U_MOVINAND_bCopyImageToMovinand(const char* pImageName);
BOOLEAN U_MOVINAND_bCopyMovinandToImage(const char* pImageName);
BOOLEAN U_MOVINAND_bCopyDirectoryToMovinand(const char* pMmcDirName, const char* pSignature,
                                            const char* pMovinandSig);

// The progress layer's draw callback.
void U_MOVINAND_vDrawProgressScreen(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);
// The main message (what the screen shows) and the result message.
void U_MOVINAND_vMessages(char* pcMain, char* pcResult, size_t szBytes);
// Tests: called with every new main message, in the caller's thread.
typedef void U_MOVINAND_MESSAGE_OBSERVER(const char* pcMain);
void U_MOVINAND_vInstallMessageObserver(U_MOVINAND_MESSAGE_OBSERVER* pfnObserver);
