#!/usr/bin/perl
# Converts an exported notes file to plain text, one note per section.
use strict;
use warnings;

my %seen;
my @notes;
my $count = 0;
my $separator = "=" x 40;

sub read_notes {
    my ($path) = @_;
    open(my $fh, '<', $path) or die "Cannot open $path: $!";
    local $/ = undef;
    my $text = <$fh>;
    close $fh;
    while ($text =~ /"title":\s*"([^"]*)".*?"body":\s*"([^"]*)"/gs) {
        push @notes, { title => $1, body => $2 };
    }
    return scalar @notes;
}

sub clean {
    my $s = shift;
    $s =~ s/\\n/\n/g;
    $s =~ s/^\s+|\s+$//g;
    return $s;
}

read_notes($ARGV[0] // 'notes.json');

foreach my $note (sort { $a->{title} cmp $b->{title} } @notes) {
    next if $seen{ $note->{title} }++;
    $count++;
    print "$separator\n";
    printf "%3d  %s\n", $count, clean($note->{title});
    print clean($note->{body}), "\n";
}

my @words = qw(alpha beta gamma);
my $summary = sprintf('%d notes, %d unique, ratio %.2f', scalar(@notes), $count, 0.5);
print <<"END";
$summary
Words: @words
END

print STDERR "done\n" if $ENV{VERBOSE};
exit 0;
