/* varn_dll.h - C interface of the shared library libVarn_dll_INTEL.so.
 *
 * The library turns one time-domain EM survey line into conductivity-depth
 * soundings in one call.  This header is all a caller needs; the example
 * examples/print_sounding.c reads the shipped example line, prepares it as
 * the programs do and prints one sounding.
 *
 *   VARN_DLL          process one survey line (52 arguments + text length)
 *   VARN_VERSION      version number (500)
 *   VARN_VERSIONCHAR  version text "VArn v5.50c (Mar 2022)", 79 characters
 *
 * ---------------------------------------------------------------------------
 * Calling convention
 *
 * Every argument is passed by address; the one text argument (ERRORSTRING)
 * is followed, after the last ordinary argument, by its length as a 32-bit
 * integer passed by value.  Texts are blank-padded to their length and are
 * NOT terminated by a NUL character: print them with "%.*s".
 *
 * Arrays are Fortran-ordered: the first index varies fastest, and the caller's
 * arrays must have exactly the declared extents whatever NSTN and the channel
 * counts are: station index 1..1000, channel index 1..200, so element
 * (i, k) of a (1000,200) array is a[(i-1) + 1000*(k-1)] in C, and vertex v
 * of station i of TXX is TXX[(i-1) + 1000*(v-1)].
 *
 * Units: times and widths in ms, coordinates and depths in m, RXAREA in m2,
 * SIG_ST in S/m, COND_OUT in mS/m.  Data units follow IDAT:
 *   IDAT -1  dB/dt in uV/A
 *   IDAT -2  B field in pT/A
 *   IDAT -3  dB/dt in uV/A, from which the processing forms quasi-B and
 *            fits that (IMODE 0 and 20)
 *   IDAT 1, 2  processed exactly as -1 and -2, so in uV/A and pT/A too:
 *            nothing rescales "normalised" data.  IMODE 0, 3 and 4
 *            estimate nothing for them (no sounding points).
 *   IDAT 3   accepted, but no data type of its own.  IMODE 20 and 22
 *            process it exactly as -3 (dB/dt in uV/A).  IMODE 0, 3 and 4
 *            estimate nothing for it (no sounding points).  The other
 *            modes (1, 2, 5, 12, 21) model the data with the B-field
 *            response (pT/A; the in-line component as quasi-B) but find
 *            the critical times and edit by the dB/dt rules, a mix that
 *            matches no data type.  For quasi-B formed from dB/dt data
 *            pass -3 with IMODE 20.
 * A missing value is the null value -9999999.0 (a value that rounds to
 * -9999999); null channels are removed before fitting.
 *
 * ---------------------------------------------------------------------------
 * Processing modes (IMODE) and the data each reads
 *
 *    2  conventional Z component: VZ_DATA.  dB/dt (IDAT -1, 1) of a fixed,
 *       moving, coincident or central loop (ISURV 1..5); B field (IDAT -2, 2),
 *       in-loop B field of a moving loop with ISURV 2.
 *    5  UTEM data, processed as 2 (IMODE comes back as 2).  The programs'
 *       reader first multiplies channels 2 on by 5 x HTOTAL, reverses the
 *       channels, their times and widths (CH1 is the late-time channel) and
 *       drops the file's CH1.
 *   20  quasi-B (IDAT -3) formed from the dB/dt data in VZ_DATA.
 *   22  dB/dt (IDAT -1) modelled as quasi-B formed from it.
 *    1  in-line component (IDAT -1): the in-line data go in VZ_DATA (and
 *       their counts in NCHNLZ); VZ_DATA comes back filled with 1.0e-6.
 *   12  as 1 with VZ_DATA holding the along-line Hilbert transform of the Z
 *       data, which the programs compute before the call (source mapping).
 *   21  in-line data in VX_DATA and Z in VZ_DATA, equal channel counts per
 *       station (else error 13).
 *    0  total field: X, Y and Z (NCX, NCY select the horizontal components),
 *       fitted with IDAT -1, -2 or -3 in the halfspace module.
 *    3  Samson total-field anomaly (IDAT -2): TXCURRENT and AUXVEC needed.
 *    4  Infinitem two-point difference (IDAT -1 or -2): XOFF or YOFF needed.
 *  -1, -2, -5, -12, -20, -21, -22: the set-up and culling of the mode without
 *       any estimation; the call returns 0 with no sounding points.
 * Any other value ends the call with error 12.
 *
 * ---------------------------------------------------------------------------
 * Preparation that the programs (VARN4_v5, Varn_interface_INTEL) do before
 * the call.  A caller that skips a step gets results that differ from the
 * programs' for the same input file:
 *
 *  1. Every data value below -1.0e29 becomes the null value -9999999.0.
 *  2. TIMES_INVARN(k) = file time(k) + ROFF/2 for all 200 entries: the
 *     processing models an instantaneous turn-off at the middle of the ramp.
 *     The programs subtract ROFF/2 from TIM_OUT again when they write it.
 *  3. RXAREA = (RXTURNS x RXAREA) x TXTURNS, in single precision: the
 *     response scale carries both turn counts.
 *  4. IDAT -2 (B field in pT/A), except IMODE 3: CUTOFF and every non-null
 *     value of VX_DATA, VY_DATA and VZ_DATA (channels 1..NCHNL(i) of the
 *     stations read) are divided by TXTURNS.  IMODE 3 multiplies
 *     TXCURRENT by TXTURNS instead.
 *  5. IMODE 3: with I = INC and D = DEC (degrees) in radians,
 *     AUXVEC = (sin D cos I, cos I cos D, -sin I, AMB).
 *     IMODE 4: AUXVEC = (XOFF, YOFF, 0, 0); XOFF x YOFF must be 0.
 *  6. IMODE 1: the in-line (X) records go into VZ_DATA and NCHNLZ.
 *     IMODE 12 and -12: ISHARP is set to 0, and VZ_DATA gets the Hilbert
 *     transform of the Z data along the line.
 *  7. NCSFAIL = 0; CRIT_TAU all 0; NTXVERTEX all 4; NRXPOINT all 1;
 *     MINDELTA all set to the one value of the input file.
 * The programs also refuse, before the call, a first loop without area, a
 * fixed-loop line (ISURV 1) whose readings hold more than one loop, and turn
 * counts below 1.
 *
 * ---------------------------------------------------------------------------
 * Arguments that come back changed
 *
 * The call changes these inputs in place: NCHNLX, NCHNLY, NCHNLZ (culled),
 * TXX, TXY, RXX, RXY (turned into the loop frame), VX_DATA, VY_DATA, VZ_DATA
 * (zeros replaced, culled, compacted), IMODE (5 becomes 2), AUXVEC (IMODE 3,
 * 4), NCSFAIL and CRIT_TAU.  A second call on the same arrays processes the
 * changed values: refill every one of them (or keep copies) first.
 *
 * ---------------------------------------------------------------------------
 * Refusals
 *
 * Before any work, and with every argument left as passed, VARN_DLL refuses
 * what it cannot process.  ERRORSTRING then names the refused argument and
 * the values it may take (for example "INST INVALID - INST (gate
 * integration) must be 0 or 1"):
 *    5  NSTN outside 0..1000
 *    6  NCHNLX, NCHNLY or NCHNLZ of a station outside 0..200
 *   11  IDAT outside -3..3, or 0
 *   21  ISURV outside 1..5
 *   17  NCX or NCY outside -1..1 in IMODE 0 and 4
 *   22  when the call estimates conductivities: INST other than 0 or 1,
 *       ITMAX above 1000, NOPULS outside 1..100, RXAREA or PERT zero or not
 *       finite, SIG_ST zero or not finite (or below 0 outside IMODE 0, 3
 *       and 4), ROFF or OFFTIM not finite, or a loop of station 1 without
 *       area (TXX, TXY).
 * Errors of the processing stages (codes 1, 2, 12, 13, 20, 21, 29) carry the
 * text of the system's error table.  An internal failure ends the call with
 * 22 and "UNKNOWN ERROR - An unknown error was returned."; its details are
 * appended to the file fort.922.  Nothing escapes to the caller, and nothing
 * in the library writes to the console, pauses or ends the process.
 *
 * ---------------------------------------------------------------------------
 * Files, threads, state
 *
 * The processing writes trace files into the caller's working directory:
 * fort.901 (one line per station of the total-field modes 0, 3, 4), fort.2
 * (the depth search's warnings of those modes), fort.19 (the profiles that
 * ISHARP 2 and 11 sharpen) and fort.922 (internal failures).  Later calls of
 * the same process append to them.
 *
 * Calls must not overlap: the library keeps one set of work arrays.  The
 * halfspace module of the total-field modes (IMODE 0, 3, 4) keeps its state
 * for the process: a later line in the same process runs with the first
 * line's fit settings and keeps the start values (conductivities by gate)
 * that the previous station left (used with SIG_ST above 0).  Inside a call
 * the estimation of independent stations may run on several threads
 * (OMP_NUM_THREADS, default every processor); they end before the call
 * returns, and the results do not depend on their number.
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

/* VARN_CSHARP_REFUSED_PASSES - the number of linear-program passes in the
 * C-sharpening trailer (ISHARP 2, DEP_OUT entry NTOT_OUT(i)+1) of a station
 * that was refused before any program was set up: its kept points do not
 * fit beside the sublayers and the trailer (see NTOT_OUT), or NUM_SPLIT is
 * outside 0..197.  The trailer of every other station holds the passes
 * made (1 to 20) or -999.25. */
#define VARN_CSHARP_REFUSED_PASSES 0

/* VARN_DLL - process one survey line.
 *
 *  NTIMMAX       (in) number of channel times the caller read, at most 200.
 *                Not used by the processing.
 *  TIMES_INVARN  (in) float(200): channel times in ms, shifted by ROFF/2
 *                (Preparation 2).  Channel k of every station is taken at
 *                time TIMES_INVARN(k).
 *  CHW_IN        (in) float(200): channel widths in ms; used with INST 1.
 *  NSTN          (in) stations on the line, 0..1000.
 *  NCHNLX        (in/out) int32(1000): X channels per station, 0..200.
 *  NCHNLY        (in/out) int32(1000): Y channels per station, 0..200.
 *  NCHNLZ        (in/out) int32(1000): Z channels per station, 0..200.
 *                On entry: channels 1..NCHNL(i) of station i hold data.
 *                On exit:  the channels kept by the culling (null channels
 *                removed and, except in the in-line modes, the decay cut
 *                below CUTOFF and at a rise after its peak); NCHNLX and
 *                NCHNLY change in IMODE 0, 4 and 21.
 *  NTXVERTEX     (in) int32(1000): loop vertices per station (4). Not used.
 *  TXX, TXY      (in/out) float(1000,4): east and north of the four
 *                transmitter-loop vertices of each station, m.
 *                On exit: in the loop frame, shifted so that station 1's
 *                vertex 1 is the origin and turned so that its side from
 *                vertex 1 to vertex 2 runs along +x.  Station 1's loop is the
 *                model's loop for the whole line.
 *  NRXPOINT      (in) int32(1000): receivers per station (1). Not used.
 *  RXX, RXY      (in/out) float(1000): receiver east and north, m.
 *                On exit: in the loop frame, as TXX, TXY.
 *  VX_DATA, VY_DATA, VZ_DATA
 *                (in/out) float(1000,200): channel values of the X, Y and Z
 *                components in the units of IDAT, null where missing.
 *                On entry: VZ_DATA carries the in-line data in IMODE 1, 12.
 *                On exit:  in IMODE 1 and 12 VZ_DATA is 1.0e-6 throughout
 *                (the in-line data are fitted from a copy).  Otherwise
 *                exact zeros of VZ_DATA (channels 1..NCHNLZ(i)) are 1.0e-6,
 *                and the culling packs the channels it keeps into entries
 *                1..NCHNLZ(i), in order, zeros after them: entry k is then
 *                kept channel k.  The values then move with the sounding
 *                points, entries after NTOT_OUT(i) keeping the culled
 *                values:
 *                - IMODE 0, 3, 4: value n is the kept channel at which
 *                  point n was fitted (the channel of TIM_OUT(i, n)).
 *                - other modes: the editor makes a sounding out of the kept
 *                  channels, leaving some out and adding critical points;
 *                  the depth conversion keeps points of it, and value n
 *                  becomes kept channel k, k being the place of point n in
 *                  the editor's sounding.  Value n is so the n-th kept
 *                  channel until a point of that sounding is dropped, and
 *                  need not be the channel at which point n was fitted.
 *                Sharpening (ISHARP 1, 2, 11) changes the points and not
 *                these values: with ISHARP 2 the NUM_SPLIT sublayers come
 *                first, and value n goes with point n + NUM_SPLIT.
 *                VX_DATA and VY_DATA move with VZ_DATA: from their culled
 *                places where the mode culls them (IMODE 0 and 4, VX_DATA
 *                in 21), else from their places as passed (the in-line
 *                VX_DATA of IMODE 1 among them).
 *  NCX, NCY      (in) 1 when the X (Y) component is used (IMODE 1, 12:
 *                NCX 1).  IMODE 0 and 4: each -1 (used, without Z), 0 (not
 *                used) or 1 (used with Z).
 *  ISURV         (in) survey: 1 fixed loop with moving receiver, 2 moving
 *                loop with in-loop receiver, 3 moving loop with fixed
 *                offset, 4 coincident loop, 5 central loop.
 *  TXCURRENT     (in) double(1000): transmitter current per station, A
 *                (IMODE 3; the programs pass 0 otherwise).
 *  RXAREA        (in) response scale, m2: receiver area x receiver turns x
 *                transmitter turns (Preparation 3).
 *  PCERR         (in) data error in percent of the observed value.
 *  PERT          (in) largest relative conductivity step of a fit iteration.
 *  TOL           (in) relative step below which a fit stops.
 *  CUTOFF        (in) noise level in data units (per transmitter turn for
 *                IDAT -2, Preparation 4): decays are cut where they sink
 *                below it.
 *  ITMAX         (in) iteration limit of the fits, at most 1000.
 *  SIG_ST        (in) start conductivity of the fits, S/m, above 0.  In
 *                IMODE 0, 3 and 4 it may also be below 0: each station's
 *                gates are then fitted from the latest to the earliest,
 *                starting at |SIG_ST| at every station (not at the
 *                previous station's conductivities).  This helps where
 *                early gates can be matched by two conductivities: a late
 *                gate has one, and each gate starts from its later
 *                neighbour's result.
 *  MINDELTA      (in) float(1000): per station, the dB/dt editor drops a
 *                point whose two branches lie closer than |MINDELTA(i)| in
 *                log10 normalised time.
 *  INST          (in) gate integration: 0 the value at the gate time, 1 the
 *                three-point average across the gate (CHW_IN).
 *  NOPULS        (in) transmitter pulses superposed, 1..100.
 *  OFFTIM        (in) time added per earlier pulse, ms.
 *  ISHARP        (in) sharpening: 0 or less none, 1 gradient, 2 C-sharpening,
 *                11 alternative; another positive value ends the call with
 *                error 20.
 *  NUM_SPLIT     (in) ISHARP 2: sublayers the C-sharpening adds on top,
 *                0..197 (a station's kept points, its sublayers and the
 *                trailer must fit its 200 entries; see NTOT_OUT).
 *  NCSFAIL       (in/out) stations without a C-sharpened solution; the call
 *                only adds to it (the programs pass 0).
 *  IDAT          (in) data type, see Units.
 *  IMODE         (in/out) processing mode, see Processing modes.
 *                On exit: 5 comes back as 2, every other value unchanged.
 *  IEDIT         (in) editing: non-zero keeps only depths that increase down
 *                the sounding; positive also prunes points where the
 *                normalised time decreases.
 *  TXTURNS       (in) transmitter turns.  Not used by the processing: the
 *                turns enter through RXAREA (and, for IDAT -2, the data).
 *  RXTURNS       (in) receiver turns.  Not used by the processing.
 *  ROFF          (in) turn-off ramp, ms; the model averages over the ramp.
 *  AUXVEC        (in/out) float(4).  IMODE 3: ambient-field direction
 *                cosines (east, north, down) and magnitude; elements 1 and 2
 *                come back turned into the loop frame.  IMODE 4: on entry
 *                (XOFF, YOFF, 0, 0); on exit (XOFF, YOFF, loop x extent,
 *                loop y extent).  Other modes: not used.
 *  XOFF, YOFF    (in) IMODE 4: receiver offset along the loop frame's x and
 *                y axes, m; one of them must be 0.
 *  COND_OUT      (out) float(1000,200): conductivity of each sounding point,
 *                mS/m, points 1..NTOT_OUT(i) of station i.
 *  DEP_OUT       (out) float(1000,200): depth of each point, m (positive
 *                down, below the receiver).
 *  TIM_OUT       (out) float(1000,200): time of each point, ms, on the
 *                scale of TIMES_INVARN (subtract ROFF/2 for the file's times).
 *  NTOT_OUT      (out) int32(1000): points per station.
 *                ISHARP 2: a station's row holds NUM_SPLIT sublayers, then
 *                one entry per point of its sounding: a kept point with the
 *                conductivity of the layer that ends at its depth, a point
 *                the C-sharpening dropped with -999.25.  Entry NTOT_OUT(i)+1
 *                of COND_OUT holds the sharpening trailer's index of the
 *                first point used and the same entry of DEP_OUT the number
 *                of linear-program passes (20: no solution, the
 *                conductivities are -999.25).  The time of entry NUM_SPLIT+k
 *                is TIM_OUT(i,k); the sublayers take the time at the
 *                trailer index.
 *                When the sublayers, every point and the trailer do not fit
 *                200 entries, the dropped points are left out: the kept
 *                points follow the sublayers in depth order, TIM_OUT(i,l)
 *                becomes the time of the l-th kept point, the trailer index
 *                is 1 and NTOT_OUT(i) is NUM_SPLIT plus the kept points.
 *                When even the kept points do not fit (NUM_SPLIT + kept
 *                points + 1 > 200), the station is not sharpened: it looks
 *                as a station without a solution does, entries 1..NTOT_OUT(i)
 *                -999.25 in COND_OUT and DEP_OUT, a trailer of
 *                VARN_CSHARP_REFUSED_PASSES (0) passes (when NTOT_OUT(i) <
 *                200), and it counts in NCSFAIL.
 *  COORDEN       (out) float(1000,2): receiver east, north as passed.
 *  MIDPT         (out) float(1000,2): midpoint between the loop centre and
 *                the receiver, in the caller's coordinates.
 *  CRIT_TAU      (in/out) float(1000,3): three critical log10 normalised
 *                times per station, -9999 or -99999 where absent.  Written
 *                when the mode finds them; otherwise the editors read the
 *                values passed (the programs pass 0).
 *  IERR          (out) 0 on success, else the error code (see Refusals).
 *                On an error the results written so far stand.
 *  ERRORSTRING   (out) char(70), blank-padded, no NUL.  On an error its
 *                message (see Refusals); on success left exactly as passed.
 *  ERRORSTRING_len (in, by value) length of ERRORSTRING: 70.  At most this
 *                many characters are written.
 */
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

/* VARN_VERSION - IVER (out) is set to 500. */
VARN_EXPORT void VARN_VERSION(int32_t* IVER);

/* VARN_VERSIONCHAR - VSTRING (out) gets "VArn v5.50c (Mar 2022)" padded with
 * blanks to 79 characters, no NUL; VSTRING_len (by value) is its length, 79
 * (at most that many characters, and at most 79, are written). */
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
