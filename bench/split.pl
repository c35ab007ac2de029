#!/usr/bin/perl
# The split an operator would write in perl, with the default settings:
# entries whose head line holds "Description is unknown at this time." at
# column 34 are appended to OUT, all others written to KEPT.
#
#   perl split.pl FILES.BBS NODESC.TXT FILES.NEW
#
# A line ends at CR LF, CR or LF; a Ctrl-Z ends the text. An entry is its
# head line, then the lines that begin with a space or hold a "|", then at
# most one blank line, after which the next line is a head line whatever it
# holds. Every line is written with CR LF.
use strict;
use warnings;

my ($inName, $outName, $keptName) = @ARGV;
my $phrase = "Description is unknown at this time.";
my $col = 34;
open(my $in, '<:raw', $inName) or die "$inName: $!\n";
open(my $out, '>>:raw', $outName) or die "$outName: $!\n";
open(my $kept, '>:raw', $keptName) or die "$keptName: $!\n";

my ($head, $missing, $buf, $done) = (1, 0, '', 0);
while (!$done) {
  my $n = read($in, my $chunk, 65536);
  die "$inName: $!\n" unless defined $n;
  $done = 1 if $n == 0;
  my $z = index($chunk, "\x1A");
  if ($z >= 0) {
    substr($chunk, $z) = '';
    $done = 1;
  }
  $buf .= $chunk;
  # Only whole lines: a CR at the end of the block may have its LF in the next.
  next if !$done && $chunk !~ /[\r\n]/;
  my $cr = !$done && substr($buf, -1) eq "\r";
  chop $buf if $cr;
  my @lines = split /\r\n|\r|\n/, $buf, -1;
  if ($done) {
    pop @lines if @lines && $lines[-1] eq '';
    $buf = '';
  } else {
    $buf = pop @lines;
    $buf .= "\r" if $cr;
  }
  for my $line (@lines) {
    if ($head) {
      $missing = substr($line, $col - 1, length $phrase) eq $phrase;
      $head = 0;
    } elsif ($line eq '') {
      $head = 1;
    } elsif (substr($line, 0, 1) ne ' ' && index($line, '|') < 0) {
      $missing = substr($line, $col - 1, length $phrase) eq $phrase;
    }
    print { $missing ? $out : $kept } $line, "\r\n";
  }
}
close($out) or die "$outName: $!\n";
close($kept) or die "$keptName: $!\n";
