#!/usr/bin/perl
# The date script: turns a free-form date expression into dates.
#
#   perl FormatDate.pl METHOD EXPRESSION BASE START END
#   perl FormatDate.pl EXPRESSION
#
# METHOD is "ParseRecur" (EXPRESSION is a recurrence: its dates from START to END, END included) or
# "ParseDateString" (a recurrence as above, else the one date EXPRESSION names). BASE anchors a
# recurrence's rhythm. BASE, START and END are dates; six digits are read as year and month ("202612"
# is 1 December 2026). With one argument, EXPRESSION is a single date relative to today.
#
# The entry form's repeats are stored in Date::Manip's own full recurrence form,
# "RULE*MODIFIERS*BASE*START*END", with an empty MODIFIERS field, BASE = START = the series' first day
# and END its last day (YYYYMMDD, both included), END empty for a series without end:
#
#   every day                        0:0:0:1*0:0:0**20270104*20270104*
#   every N weeks on days            0:0:N*D1,D2:0:0:0**20270104*20270104*20271231   (Monday 1 .. Sunday 7)
#   every month on a date (the 15th) 0:1*0:15:0:0:0**20270104*20270104*
#   every month on the 2nd Tuesday   0:1*2:2:0:0:0**20270104*20270104*
#   every month on the last Friday   0:1*-1:5:0:0:0**20270104*20270104*
#   every year on a date (May 3rd)   1*5:0:3:0:0:0**20270104*20270104*
#
# The weeks of "every N weeks" are counted from the week of BASE, whatever year or month the dates
# asked for lie in. A date that a month or year lacks (the 31st, February 29) is skipped there. Such
# an expression answers only its own dates inside START..END of the arguments as well.
#
# Output: the concatenation of 16-character stamps "YYYYMMDDhh:mm:ss", nothing else. Input that names
# no date prints nothing and still exits 0. The arguments are client text: they are only matched and
# handed to Date::Manip as data, never evaluated or passed to a shell.
use strict;
use warnings;

use Date::Manip;

my %kDayNumbers = (
  mon => 1, monday => 1, tue => 2, tues => 2, tuesday => 2, wed => 3, wednesday => 3,
  thu => 4, thur => 4, thurs => 4, thursday => 4, fri => 5, friday => 5,
  sat => 6, saturday => 6, sun => 7, sunday => 7,
);
my %kCountWords = (other => 2, second => 2, '2nd' => 2, third => 3, '3rd' => 3, fourth => 4, '4th' => 4);

# The day numbers (Monday 1 .. Sunday 7) of a list such as "monday, wednesday and friday", or nothing
# when any item is not a day name.
sub dayList {
  my ($text) = @_;
  return (1 .. 5) if $text =~ /^week ?days?$/;
  return (6, 7) if $text =~ /^week ?ends?$/;
  my %days;
  for my $item (split /\s*(?:,|\band\b|&|\+|\/)\s*/, $text) {
    next if $item eq '';
    $item =~ s/s$// unless exists $kDayNumbers{$item};  # "tuesdays", "tues"
    my $day = $kDayNumbers{$item};
    return () unless defined $day;
    $days{$day} = 1;
  }
  return sort { $a <=> $b } keys %days;
}

# Weekly schedules as people write them, in Date::Manip's "Y:M:W*D:H:MN:S" recurrence form:
# "every tuesday", "every week on tuesday", "weekly on mon and wed", "every other friday",
# "every 2 weeks on tuesday", "every weekday". Any other text comes back unchanged.
sub weeklyRecurrence {
  my ($expr) = @_;
  my $text = lc $expr;
  $text =~ s/^\s+|\s+$//g;
  $text =~ s/\s+/ /g;
  my ($weeks, $days);
  if ($text =~ /^(?:every|each) (?:week|wk) (?:on )?(.+)$/ || $text =~ /^weekly (?:on )?(.+)$/) {
    ($weeks, $days) = (1, $1);
  } elsif ($text =~ /^(?:every|each) (\d{1,2}|other|second|2nd|third|3rd|fourth|4th) weeks? (?:on )?(.+)$/) {
    ($weeks, $days) = ($kCountWords{$1} // $1, $2);
  } elsif ($text =~ /^(?:every|each) (other|second|2nd|third|3rd|fourth|4th) (.+)$/) {
    ($weeks, $days) = ($kCountWords{$1}, $2);
  } elsif ($text =~ /^(?:every|each|on) (.+)$/) {
    ($weeks, $days) = (1, $1);
  } else {
    return $expr;
  }
  my @days = dayList($days);
  return $expr if !@days || $weeks < 1;
  return "0:0:$weeks*" . join(',', @days) . ':0:0:0';
}

# A date argument as Date::Manip should read it: six digits are year and month (Date::Manip itself
# would take them as year, month and day of the century), anything else is left to Date::Manip.
sub boundDate {
  my ($text) = @_;
  return undef unless defined $text;
  $text =~ s/^\s+|\s+$//g;
  return "${1}${2}01" if $text =~ /^(\d{4})(\d{2})$/;
  return $text;
}

sub isStamp { return defined $_[0] && $_[0] =~ /^\d{10}:\d\d:\d\d$/ }

# A full recurrence that carries its own rhythm and bounds ("RULE*MODIFIERS*BASE*START*END", the
# dates as YYYYMMDD, END possibly empty): (RULE*MODIFIERS, BASE, START, END), or nothing.
sub ownBounds {
  my ($expr) = @_;
  return () unless $expr =~ /^\s*([0-9:,*-]+\*[^*]*)\*(\d{8})\*(\d{8})\*(\d{8})?\s*$/;
  return ($1, $2, $3, $4);
}

sub laterOf { my ($a, $b) = @_; return $a ge $b ? $a : $b }
sub earlierOf { my ($a, $b) = @_; return !defined($b) || $a le $b ? $a : $b }

# The dates of a recurrence between start and end, or undef when the expression is not a recurrence.
sub recurrenceDates {
  my ($expr, $base, $start, $end) = @_;
  my $recur = Date::Manip::Recur->new();
  my @bounds = grep { defined($_) && $_ ne '' } map { boundDate($_) } ($base, $start, $end);
  return undef if @bounds != 3;
  if (my ($rule, $ownBase, $ownStart, $ownEnd) = ownBounds($expr)) {
    # Only the eight digits of each bound take part: the window asked for, cut to the series' own.
    my ($askedStart, $askedEnd) = map { /^(\d{8})/ ? $1 : undef } @bounds[1, 2];
    return undef unless defined $askedStart && defined $askedEnd;
    my $from = laterOf($askedStart, $ownStart);
    my $to = earlierOf($askedEnd, $ownEnd);
    return [] if $from gt $to;
    return undef if $recur->parse("$rule*$ownBase*$from*$to");
  } else {
    return undef if $recur->parse(weeklyRecurrence($expr), @bounds);
  }
  return [grep { isStamp($_) } map { scalar $_->value() } $recur->dates()];
}

sub singleDate {
  my ($expr) = @_;
  my $stamp = ParseDate($expr);
  return isStamp($stamp) ? [$stamp] : [];
}

sub answer {
  my @args = @_;
  return singleDate($args[0]) if @args == 1;
  my ($method, $expr, $base, $start, $end) = @args;
  return [] unless defined $expr && defined $method;
  if ($method eq 'ParseRecur') {
    return recurrenceDates($expr, $base, $start, $end) // [];
  }
  if ($method eq 'ParseDateString') {
    return recurrenceDates($expr, $base, $start, $end) // singleDate($expr);
  }
  return [];
}

binmode STDOUT;
print join('', @{answer(@ARGV)});
exit 0;
