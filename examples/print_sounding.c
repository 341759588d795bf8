/* print_sounding - process a survey line with libVarn_dll_INTEL.so and print
 * the conductivity-depth sounding of one station.
 *
 *   print_sounding line.txt [station]      (station 1..NSTN, default 1)
 *
 * It reads the simple layout of examples/example_line.txt: line 1 a comment,
 * line 2 ignored, line 3 KEYWORD=VALUE items separated by blanks, lines 4 and
 * 5 the channel times and widths (ms) after a "=", line 6 the column header,
 * then one Z record per station: the 4 loop vertices' x, then their y, then
 * their z, the receiver x, y, z, the letter Z, the channel count and the
 * channel values.  It prepares the line as the programs VARN4_v5 and
 * Varn_interface_INTEL do (include/varn_dll.h, "Preparation"), calls
 * VARN_DLL once and prints, for the station, each sounding point's time on
 * the file's time scale, depth and conductivity.
 *
 * Only Z data of the modes that read VZ_DATA alone are handled (IMODE 2, 20,
 * 22); the other modes need preparation steps this example leaves out.
 */
#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "varn_dll.h"

enum { S = 1000, C = 200, TEXT = 70, LINE_MAX_CHARS = 65536 };

/* Element (i, k) of a Fortran-ordered (1000, n) array, 1-based. */
#define AT(i, k) (((i)-1) + S * ((k)-1))

/* The null value of a missing datum, and the mark below which the programs
 * take a value for missing. */
static const float kNull = -9999999.0f;
static const float kInvalidBelow = -1.0e29f;

/* Every array of the call, with exactly the declared extents. */
static int32_t ntimmax, nstn, nchnlx[S], nchnly[S], nchnlz[S], ntxvertex[S], nrxpoint[S];
static int32_t ncx, ncy, isurv, itmax, inst, nopuls, isharp, num_split, ncsfail, idat, imode,
    iedit, txturns, rxturns, ntot_out[S], ierr;
static float times_in[C], times_invarn[C], chw_in[C], txx[S * 4], txy[S * 4], rxx[S], rxy[S];
static float vx[S * C], vy[S * C], vz[S * C];
static float rxarea, pcerr, pert, tol, cutoff, sig_st, mindelta_value, mindelta[S], offtim, roff,
    auxvec[4], xoff, yoff;
static float cond_out[S * C], dep_out[S * C], tim_out[S * C], coorden[S * 2], midpt[S * 2],
    crit_tau[S * 3];
static double txcurrent[S];
static char errorstring[TEXT];

static char line[LINE_MAX_CHARS];

static void fail(const char* what, int line_number) {
  fprintf(stderr, "print_sounding: %s (line %d)\n", what, line_number);
  exit(1);
}

/* Reads the next line; 0 at the end of the file. */
static int next_line(FILE* in, int* line_number) {
  size_t n;
  if (!fgets(line, sizeof line, in)) return 0;
  ++*line_number;
  n = strlen(line);
  if (n == sizeof line - 1 && line[n - 1] != '\n') fail("line too long", *line_number);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
  return 1;
}

/* The value text of KEYWORD=value in the parameter record, or NULL. */
static const char* keyword_value(const char* record, const char* keyword) {
  static char value[64];
  const size_t len = strlen(keyword);
  const char* p = record;
  while (*p) {
    while (*p == ' ') ++p;
    if (strncmp(p, keyword, len) == 0 && p[len] == '=') {
      size_t n = strcspn(p + len + 1, " ");
      if (n >= sizeof value) n = sizeof value - 1;
      memcpy(value, p + len + 1, n);
      value[n] = '\0';
      return value;
    }
    p += strcspn(p, " ");
  }
  return NULL;
}

static double number(const char* record, const char* keyword, int required) {
  const char* v = keyword_value(record, keyword);
  char* end;
  double x;
  if (!v) {
    if (required) {
      fprintf(stderr, "print_sounding: keyword %s missing\n", keyword);
      exit(1);
    }
    return 0.0;
  }
  x = strtod(v, &end);
  if (end == v || *end != '\0') {
    fprintf(stderr, "print_sounding: bad value of %s: %s\n", keyword, v);
    exit(1);
  }
  return x;
}

static void read_parameters(char* record) {
  char* c;
  for (c = record; *c; ++c) *c = (char)toupper((unsigned char)*c);
  ntimmax = (int32_t)number(record, "NTIMMAX", 1);
  isurv = (int32_t)number(record, "ISURV", 1);
  rxarea = (float)number(record, "RXAREA", 1);
  pcerr = (float)number(record, "PCERR", 1);
  pert = (float)number(record, "PERT", 1);
  tol = (float)number(record, "TOL", 1);
  cutoff = (float)number(record, "CUTOFF", 1);
  itmax = (int32_t)number(record, "ITMAX", 1);
  sig_st = (float)number(record, "SIG_ST", 1);
  mindelta_value = (float)number(record, "MINDELTA", 1);
  inst = (int32_t)number(record, "INST", 1);
  nopuls = (int32_t)number(record, "NOPULS", 1);
  offtim = (float)number(record, "OFFTIM", 1);
  isharp = (int32_t)number(record, "SHARPEN", 1);
  num_split = keyword_value(record, "NUM_SPLIT") ? (int32_t)number(record, "NUM_SPLIT", 1)
                                                 : -999999;
  idat = (int32_t)number(record, "IDAT", 1);
  imode = (int32_t)number(record, "IMODE", 1);
  iedit = (int32_t)number(record, "IEDIT", 1);
  roff = (float)number(record, "ROFF", 1);
  txturns = (int32_t)number(record, "TXTURNS", 1);
  rxturns = (int32_t)number(record, "RXTURNS", 1);
  ncx = (int32_t)number(record, "NCX", 1);
  ncy = (int32_t)number(record, "NCY", 1);
  if (ntimmax < 1 || ntimmax > C) fail("NTIMMAX must be 1 to 200", 3);
  if (txturns < 1 || rxturns < 1) fail("TXTURNS and RXTURNS must be 1 or more", 3);
  if (imode != 2 && imode != 20 && imode != 22) {
    fail("this example handles IMODE 2, 20 and 22 only", 3);
  }
}

/* NTIMMAX numbers after the first "=" of the line. */
static void read_channel_line(float* values, int line_number) {
  char* p = strchr(line, '=');
  char* end;
  int k;
  p = p ? p + 1 : line;
  for (k = 0; k < ntimmax; ++k) {
    values[k] = strtof(p, &end);
    if (end == p) fail("too few channel values", line_number);
    p = end;
  }
}

static void read_station(int line_number) {
  char* p = line;
  char* end;
  float geometry[15];
  int g, k, n;
  if (nstn == S) fail("more than 1000 stations", line_number);
  for (g = 0; g < 15; ++g) {
    geometry[g] = strtof(p, &end);
    if (end == p) fail("a record starts with 15 coordinates", line_number);
    p = end;
  }
  while (*p == ' ' || *p == '\t') ++p;
  if (p[0] != 'Z' || (p[1] != ' ' && p[1] != '\t')) fail("only Z records are read", line_number);
  n = (int)strtol(p + 1, &end, 10);
  if (end == p + 1 || n < 0 || n > C) fail("channel count must be 0 to 200", line_number);
  p = end;
  ++nstn;
  for (k = 1; k <= 4; ++k) {
    txx[AT(nstn, k)] = geometry[k - 1];
    txy[AT(nstn, k)] = geometry[3 + k];
  }
  rxx[nstn - 1] = geometry[12];
  rxy[nstn - 1] = geometry[13];
  nchnlz[nstn - 1] = n;
  for (k = 1; k <= n; ++k) {
    vz[AT(nstn, k)] = strtof(p, &end);
    if (end == p) fail("fewer channel values than the count", line_number);
    p = end;
  }
}

static void read_line_file(const char* name) {
  FILE* in = fopen(name, "r");
  int line_number = 0;
  if (!in) {
    perror(name);
    exit(1);
  }
  if (!next_line(in, &line_number) || !next_line(in, &line_number)) fail("no header", 1);
  if (!next_line(in, &line_number)) fail("no parameter record", 3);
  read_parameters(line);
  if (!next_line(in, &line_number)) fail("no channel times", 4);
  read_channel_line(times_in, 4);
  if (!next_line(in, &line_number)) fail("no channel widths", 5);
  read_channel_line(chw_in, 5);
  if (!next_line(in, &line_number)) fail("no column header", 6);
  while (next_line(in, &line_number)) {
    if (strspn(line, " \t,") == strlen(line)) continue; /* blank line */
    read_station(line_number);
  }
  fclose(in);
}

/* The preparation of the programs (include/varn_dll.h) for Z data. */
static void prepare(void) {
  int i, k;
  for (i = 0; i < S * C; ++i) {
    if (vz[i] < kInvalidBelow) vz[i] = kNull;
  }
  /* An instantaneous turn-off at the middle of the ramp. */
  for (k = 0; k < C; ++k) times_invarn[k] = times_in[k] + 0.5f * roff;
  /* The response scale carries both turn counts. */
  rxarea = ((float)rxturns * rxarea) * (float)txturns;
  /* B field in pT/A: per transmitter turn. */
  if (idat == -2) {
    cutoff = cutoff / (float)txturns;
    for (i = 1; i <= nstn; ++i) {
      for (k = 1; k <= nchnlz[i - 1]; ++k) {
        float* v = &vz[AT(i, k)];
        if (round((double)*v) == (double)kNull) continue; /* a null value stays */
        *v = *v / (float)txturns;
      }
    }
  }
  for (i = 0; i < S; ++i) {
    mindelta[i] = mindelta_value;
    ntxvertex[i] = 4;
    nrxpoint[i] = 1;
  }
  ncsfail = 0;
}

int main(int argc, char** argv) {
  char version[79];
  int station = 1, n, k, len;

  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: %s line.txt [station]\n", argv[0]);
    return 2;
  }
  if (argc == 3) station = atoi(argv[2]);
  read_line_file(argv[1]);
  if (station < 1 || station > nstn) {
    fprintf(stderr, "print_sounding: station %d not on the line (1..%d)\n", station, (int)nstn);
    return 2;
  }
  prepare();

  memset(errorstring, ' ', sizeof errorstring);
  VARN_DLL(&ntimmax, times_invarn, chw_in, &nstn, nchnlx, nchnly, nchnlz, ntxvertex, txx, txy,
           nrxpoint, rxx, rxy, vx, vy, vz, &ncx, &ncy, &isurv, txcurrent, &rxarea, &pcerr, &pert,
           &tol, &cutoff, &itmax, &sig_st, mindelta, &inst, &nopuls, &offtim, &isharp,
           &num_split, &ncsfail, &idat, &imode, &iedit, &txturns, &rxturns, &roff, auxvec, &xoff,
           &yoff, cond_out, dep_out, tim_out, ntot_out, coorden, midpt, crit_tau, &ierr,
           errorstring, TEXT);
  if (ierr != 0) {
    /* Blank-padded, not NUL-terminated: print up to the last non-blank. */
    for (len = TEXT; len > 0 && errorstring[len - 1] == ' ';) --len;
    fprintf(stderr, "VARN_DLL error %d: %.*s\n", (int)ierr, len, errorstring);
    return 1;
  }

  VARN_VERSIONCHAR(version, (int32_t)sizeof version);
  for (len = (int)sizeof version; len > 0 && version[len - 1] == ' ';) --len;
  n = ntot_out[station - 1];
  printf("%.*s\n", len, version);
  printf("station %d: receiver east %.3f north %.3f, %d points\n", station,
         coorden[AT(station, 1)], coorden[AT(station, 2)], n);
  printf("%14s %14s %14s\n", "time_ms", "depth_m", "cond_mS_per_m");
  for (k = 1; k <= n; ++k) {
    /* Back on the file's time scale, as the programs write it. */
    const float t = tim_out[AT(station, k)] - 0.5f * roff;
    printf("%14.7g %14.7g %14.7g\n", t, dep_out[AT(station, k)], cond_out[AT(station, k)]);
  }
  return 0;
}
