// SPDX-License-Identifier: ISC
// The file allocation table, read a window at a time (a FAT16 of a large
// disk is 128 KiB, a FAT32's many MiB), and chains of clusters through it:
// each link checked, and a chain that comes back on itself found by Brent's
// method, in steps and memory that do not grow with the chain.

#include "disk_reader.h"
#include "drive_text.h"
#include "fat.h"

enum { window_step = 4096 };

static unsigned char window[2 * window_step];
static long long window_at;
static size_t window_length;
static unsigned long window_mount;	// fat_mounts when it holds the mounted volume's

int fat_cluster_valid(unsigned long cluster)
{
	return cluster >= 2 && cluster - 2 < fat.clusters;
}

long long fat_cluster_at(unsigned long cluster)
{
	return fat.at + fat.data + (long long)(cluster - 2) * (long long)fat.cluster;
}

// The FAT's entry for cluster: 1, or 0 after a line.
static int entry_of(Drive *drive, unsigned long cluster, unsigned long *value)
{
	long long at = fat.bits == 12 ? (long long)cluster + (long long)(cluster / 2)
				       : (long long)cluster * (fat.bits / 8);
	long long width = fat.bits == 32 ? 4 : 2;
	const unsigned char *bytes;

	if (at + width > fat.table_bytes) {
		*value = 1;	// no cluster: the chain leaves the FAT
		return 1;
	}
	if (window_mount != fat_mounts || at < window_at || at + width > window_at + (long long)window_length) {
		long long start = at / window_step * window_step, room = fat.table_bytes - start;

		window_mount = 0;
		window_at = start;
		window_length = room < (long long)sizeof window ? (size_t)room : sizeof window;
		if (!disk_read(drive, fat.at + fat.table + start, window, window_length))
			return 0;
		window_mount = fat_mounts;
	}
	bytes = window + (at - window_at);
	if (fat.bits == 32)
		*value = disk_word(bytes) & 0x0FFFFFFFUL;
	else if (fat.bits == 16)
		*value = disk_half(bytes);
	else
		*value = cluster & 1 ? disk_half(bytes) >> 4 : disk_half(bytes) & 0xFFF;
	return 1;
}

static int link_of(unsigned long value)
{
	unsigned long end = fat.bits == 12 ? 0xFF8UL : fat.bits == 16 ? 0xFFF8UL : 0x0FFFFFF8UL;

	if (value >= end)
		return link_end;
	if (value == end - 1)
		return link_bad;
	if (value == 0)
		return link_free;
	return fat_cluster_valid(value) ? link_next : link_outside;
}

void chain_begin(FatChain *chain, unsigned long first)
{
	chain->cluster = first;
	chain->value = 0;
	chain->count = 1;
	chain->tortoise = first;
	chain->power = 1;
	chain->lambda = 1;
}

int chain_step(Drive *drive, FatChain *chain)
{
	int link;

	if (!entry_of(drive, chain->cluster, &chain->value))
		return link_failed;
	if ((link = link_of(chain->value)) != link_next)
		return link;
	chain->cluster = chain->value;
	chain->count++;
	if (chain->cluster == chain->tortoise)
		return link_loop;
	// The tortoise waits at powers of two; within twice the chain's
	// length the runner meets it, if the chain loops.
	if (chain->power == chain->lambda) {
		chain->tortoise = chain->cluster;
		chain->power *= 2;
		chain->lambda = 0;
	}
	chain->lambda++;
	return link_next;
}

static void clusters_are(DriveLine *line)
{
	line_text(line, ", and the volume's clusters are 2 to ");
	line_number(line, (long long)fat.clusters + 1);
}

void chain_damage(Drive *drive, const FatChain *chain, int link, const char *whose)
{
	DriveLine line;

	if (link == link_failed)
		return;		// its line is out
	fat_line(drive, &line);
	line_text(&line, whose);
	line_text(&line, " cluster chain ");
	if (link == link_loop) {
		line_text(&line, "loops");
	} else if (link == link_outside) {
		line_text(&line, "leaves the FAT: cluster ");
		line_number(&line, (long long)chain->cluster);
		line_text(&line, " links to ");
		line_number(&line, (long long)chain->value);
		clusters_are(&line);
	} else {
		line_text(&line, "runs into cluster ");
		line_number(&line, (long long)chain->cluster);
		line_text(&line, link == link_free ? ", which the FAT marks free" : ", which the FAT marks bad");
	}
	drive_damage(drive, line.text);
}

void first_cluster_damage(Drive *drive, unsigned long first, const char *whose)
{
	DriveLine line;

	fat_line(drive, &line);
	line_text(&line, whose);
	line_text(&line, " first cluster is ");
	line_number(&line, (long long)first);
	clusters_are(&line);
	drive_damage(drive, line.text);
}
