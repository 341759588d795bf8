/* Public interface of the shared library Varn_dll_INTEL.
 *
 * Every argument is passed by address; a text argument is followed, after the
 * last ordinary argument, by its length as a 32-bit integer passed by value.
 * Arrays are stored with the first index varying fastest and have exactly the
 * declared extents: station index 1..1000, channel index 1..200.
 *
 *   VARN_DLL          process one survey line (52 arguments + text length)
 *   VARN_VERSION      version number (500)
 *   VARN_VERSIONCHAR  version text, 79 characters
 *
 * Calls must not overlap: the library keeps one set of work arrays.
 * The halfspace module's state (IMODE 0, 3, 4) is process-wide: calls must not overlap, and a later line in the same process runs with the first line's fit settings.
 * VARN_DLL refuses before any work, with every argument left as passed, what
 * it cannot process: NSTN outside 0..1000 (5), a channel count outside
 * 0..200 (6), IDAT outside -3..3 or 0 (11), ISURV outside 1..5 (21), NCX/NCY
 * outside -1..1 in IMODE 0 and 4 (17), and, when the call estimates
 * conductivities, INST not 0 or 1, ITMAX above 1000, NOPULS outside 1..100,
 * a zero or non-finite RXAREA or PERT, SIG_ST not above 0, a non-finite ROFF
 * or OFFTIM, or a first loop without area (22).  An internal failure also
 * ends the call with 22; nothing escapes to the caller.
 * Inside a call the estimation of independent stations may run on several
 * threads (OMP_NUM_THREADS, default every processor); they end before the
 * call returns, and the results do not depend on their number.
 */
#ifndef VARN_DLL_H
#define VARN_DLL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VARN_EXPORT __attribute__((visibility("default")))
#else
#define VARN_EXPORT
#endif

VARN_EXPORT void VARN_DLL(
    int32_t* NTIMMAX, float* TIMES_INVARN /*200*/, float* CHW_IN /*200*/,
    int32_t* NSTN, int32_t* NCHNLX /*1000*/, int32_t* NCHNLY /*1000*/,
    int32_t* NCHNLZ /*1000*/, int32_t* NTXVERTEX /*1000*/,
    float* TXX /*1000,4*/, float* TXY /*1000,4*/, int32_t* NRXPOINT /*1000*/,
    float* RXX /*1000*/, float* RXY /*1000*/, float* VX_DATA /*1000,200*/,
    float* VY_DATA /*1000,200*/, float* VZ_DATA /*1000,200*/, int32_t* NCX,
    int32_t* NCY, int32_t* ISURV, double* TXCURRENT /*1000*/, float* RXAREA,
    float* PCERR, float* PERT, float* TOL, float* CUTOFF, int32_t* ITMAX,
    float* SIG_ST, float* MINDELTA /*1000*/, int32_t* INST, int32_t* NOPULS,
    float* OFFTIM, int32_t* ISHARP, int32_t* NUM_SPLIT, int32_t* NCSFAIL,
    int32_t* IDAT, int32_t* IMODE, int32_t* IEDIT, int32_t* TXTURNS,
    int32_t* RXTURNS, float* ROFF, float* AUXVEC /*4*/, float* XOFF,
    float* YOFF, float* COND_OUT /*1000,200*/, float* DEP_OUT /*1000,200*/,
    float* TIM_OUT /*1000,200*/, int32_t* NTOT_OUT /*1000*/,
    float* COORDEN /*1000,2*/, float* MIDPT /*1000,2*/,
    float* CRIT_TAU /*1000,3*/, int32_t* IERR, char* ERRORSTRING /*70*/,
    int32_t ERRORSTRING_len);

VARN_EXPORT void VARN_VERSION(int32_t* IVER);

VARN_EXPORT void VARN_VERSIONCHAR(char* VSTRING /*79*/, int32_t VSTRING_len);

/* Function-pointer types for callers that bind the library at run time. */
typedef void (*VARN_DLL_fn)(
    int32_t*, float*, float*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*,
    float*, float*, int32_t*, float*, float*, float*, float*, float*, int32_t*,
    int32_t*, int32_t*, double*, float*, float*, float*, float*, float*,
    int32_t*, float*, float*, int32_t*, int32_t*, float*, int32_t*, int32_t*,
    int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, float*, float*,
    float*, float*, float*, float*, float*, int32_t*, float*, float*, float*,
    int32_t*, char*, int32_t);
typedef void (*VARN_VERSION_fn)(int32_t*);
typedef void (*VARN_VERSIONCHAR_fn)(char*, int32_t);

#ifdef __cplusplus
}
#endif

#endif /* VARN_DLL_H */
