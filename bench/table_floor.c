/* The floor of the table: the least a program of its own must do for the
 * same answer, as a C programmer would write it for speed. Each line of
 * standard input (getline) is read as a frequency in MHz (strtod); the three
 * lengths are computed in double, rounded to whole centimetres (lrint, in the
 * current mode) and written by hand in metres as the table writes them
 * ("40.71", ".3", "7E-002", "0"), tab-separated after the frequency's text;
 * the lines go out through a 64 KiB buffer, one write a block. Lengths of
 * 2^24 cm and more are written as whole centimetres: they do not arise from
 * the ranges it is measured on. */
#define _GNU_SOURCE
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kBlockBytes = 64 * 1024, kLongestLine = 256 + 64 };

static char block[kBlockBytes];
static size_t held;

/* Writes what is held, retrying interruptions and short writes; ends the
 * program with a message when a write fails. */
static void write_block(void) {
  size_t done = 0;
  while (done < held) {
    const ssize_t count = write(STDOUT_FILENO, block + done, held - done);
    if (count < 0) {
      if (errno == EINTR) continue;
      fprintf(stderr, "bobtale_table_floor: write: %s\n", strerror(errno));
      exit(1);
    }
    done += (size_t)count;
  }
  held = 0;
}

/* Writes the metres of whole centimetres at `out`; returns the end. */
static char* put_metres(long centimetres, char* out) {
  if (centimetres > 0 && centimetres < 10) {
    *out++ = (char)('0' + centimetres);
    memcpy(out, "E-002", 5);
    return out + 5;
  }
  char reversed[24];
  int count = 0;
  const long hundredths = centimetres % 100;
  if (hundredths != 0) {
    if (hundredths % 10 != 0) reversed[count++] = (char)('0' + hundredths % 10);
    reversed[count++] = (char)('0' + hundredths / 10);
    reversed[count++] = '.';
  }
  long whole = centimetres / 100;
  if (centimetres == 0) reversed[count++] = '0';
  for (; whole != 0; whole /= 10) reversed[count++] = (char)('0' + whole % 10);
  while (count > 0) *out++ = reversed[--count];
  return out;
}

int main(void) {
  static const char kHeader[] = "frequency_mhz\ttop_wire_m\tsection_m\tvertical_m\n";
  memcpy(block, kHeader, sizeof kHeader - 1);
  held = sizeof kHeader - 1;
  char* line = NULL;
  size_t capacity = 0;
  ssize_t length;
  errno = 0;
  while ((length = getline(&line, &capacity, stdin)) > 0) {
    if (line[length - 1] == '\n') line[--length] = '\0';
    const double frequency = strtod(line, NULL);
    if (!(frequency > 0) || length > 256) {
      fprintf(stderr, "bobtale_table_floor: not a frequency in MHz: '%s'\n", line);
      return 1;
    }
    if (held + kLongestLine > kBlockBytes) write_block();
    char* out = block + held;
    memcpy(out, line, (size_t)length);
    out += length;
    const double section = 150.64 / frequency;
    const double vertical = 73.1 / frequency;
    *out++ = '\t';
    out = put_metres(lrint(200 * section), out);
    *out++ = '\t';
    out = put_metres(lrint(100 * section), out);
    *out++ = '\t';
    out = put_metres(lrint(100 * vertical), out);
    *out++ = '\n';
    held = (size_t)(out - block);
  }
  if (ferror(stdin)) {
    fprintf(stderr, "bobtale_table_floor: read: %s\n", strerror(errno));
    return 1;
  }
  free(line);
  write_block();
  return 0;
}
