#!/usr/bin/perl
# Perl XBase (libdbd-xbase-perl) as a producer: "make" builds a table from a
# JSON description on stdin, "read FILE" prints what XBase's own reader finds
# in a table, and "tags FILE" what XBase::Index finds in a .mdx.
use strict;
use warnings;
use JSON::PP;
use XBase;
use XBase::Index;

my $json = JSON::PP->new->canonical;

sub make {
	my $d = $json->decode(do { local $/; <STDIN> });
	my @fields = @{$d->{fields}};
	my %options = (
		name => $d->{file},
		field_names => [map { $_->{name} } @fields],
		field_types => [map { $_->{type} } @fields],
		field_lengths => [map { $_->{width} } @fields],
		field_decimals => [map { $_->{decimals} // 0 } @fields],
	);
	$options{version} = $d->{version} if defined $d->{version};
	$options{memofile} = $d->{memofile} if defined $d->{memofile};
	my $table = XBase->create(%options) or die XBase->errstr;
	my $n = 0;
	for my $record (@{$d->{records}}) {
		my @values = map {
			my ($f, $v) = ($fields[$_], $record->{values}[$_]);
			(defined $v and $f->{type} eq 'D') ? ($v =~ s/-//gr)
				: (defined $v and JSON::PP::is_bool($v)) ? ($v ? 1 : 0) : $v;
		} 0 .. $#fields;
		$table->set_record($n, @values) or die $table->errstr;
		$table->delete_record($n) or die $table->errstr if $record->{deleted};
		++$n;
	}
	$table->close or die $table->errstr;
}

sub read_table {
	my ($path) = @_;
	my $table = XBase->new($path) or die XBase->errstr;
	my @names = $table->field_names;
	my @types = $table->field_types;
	my @lengths = $table->field_lengths;
	my @decimals = $table->field_decimals;
	my @fields = map { { name => $names[$_], type => $types[$_], width => $lengths[$_] + 0,
		decimals => $decimals[$_] + 0 } } 0 .. $#names;
	my @records;
	for my $n (0 .. $table->last_record) {
		my ($deleted, @values) = $table->get_record($n);
		my $raw = $table->read_record($n);
		push @records, { deleted => $deleted ? JSON::PP::true : JSON::PP::false,
			raw => unpack('H*', $raw), values => \@values };
	}
	print $json->encode({ fields => \@fields, records => \@records });
}

sub read_tags {
	my ($path) = @_;
	my $index = XBase::Index->new($path) or die XBase::Index->errstr;
	my @tags;
	for my $name ($index->tags) {
		next if $name eq '';
		my $tag = $index->{tags}{$name};
		push @tags, { name => $name, page => $tag->{header_page}, key_format => $tag->{key_format_1} & 0xff,
			unique => $tag->{unique} & 0xff, key_type => $tag->{key_type} };
	}
	print $json->encode({ tags_used => $index->{tags_used}, tags => \@tags });
}

my $command = shift @ARGV;
if ($command eq 'make') { make(); }
elsif ($command eq 'read') { read_table(@ARGV); }
elsif ($command eq 'tags') { read_tags(@ARGV); }
else { die "usage: perl_xbase.pl make|read FILE|tags FILE\n"; }
