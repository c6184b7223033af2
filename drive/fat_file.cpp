// SPDX-License-Identifier: ISC
// A FAT file's bytes. Its cluster chain is checked whole when it is opened
// (each link, no loop, as many clusters as its size takes), so that damage
// has its line before any record of the file is listed; then it is read a
// run of clusters that follow one another on the disk at a time, straight
// into the lister's buffer. place[2] and place[3] keep the cluster that the
// next byte is in and its index in the chain. For a host that reads its
// bytes itself, the file gives the runs of the image they lie in.

#include <errno.h>

#include "drive_text.h"
#include "fat.h"
#include "disk_reader.h"

enum { first_cluster = 0, at_cluster = 2, at_index = 3 };
enum { most_beyond = 65536 };

static void size_damage(Drive *drive, long long size, unsigned long long count, int longer)
{
	DriveLine line;

	fat_line(drive, &line);
	if (longer) {
		line_text(&line, "its cluster chain goes on past its size of ");
	} else {
		line_text(&line, "its cluster chain ends after ");
		line_number(&line, (long long)count);
		line_text(&line, count == 1 ? " cluster, short of its size of " : " clusters, short of its size of ");
	}
	line_number(&line, size);
	line_text(&line, " bytes");
	drive_damage(drive, line.text);
}

int fat_open_file(Drive *drive, DriveFile *file)
{
	long long size = file->entry.size;
	unsigned long first = (unsigned long)file->entry.place[first_cluster];
	unsigned long long needed = ((unsigned long long)size + fat.cluster - 1) / fat.cluster;
	FatChain chain;
	int link;

	file->entry.place[at_cluster] = (long long)first;
	file->entry.place[at_index] = 0;
	// An empty file has no cluster to read, whatever its entry says.
	if (size == 0)
		return 0;
	if (first == 0) {
		size_damage(drive, size, 0, 0);
		return -1;
	}
	if (!fat_cluster_valid(first)) {
		first_cluster_damage(drive, first, "its");
		return -1;
	}
	// Past its size, the chain is followed a while more to tell a loop from
	// a chain that is only too long, but not through all of a FAT32.
	chain_begin(&chain, first);
	while ((link = chain_step(drive, &chain)) == link_next)
		if (chain.count > needed + most_beyond)
			break;
	if (link == link_end && chain.count == needed)
		return 0;
	if (link == link_end || link == link_next)
		size_damage(drive, size, chain.count, chain.count > needed);
	else
		chain_damage(drive, &chain, link, "its");
	return -1;
}

// Moves the file's place on to the next cluster of its chain. 0 when the
// chain no longer goes on as it did when it was checked, or a read failed.
static int follow(Drive *drive, DriveFile *file)
{
	FatChain chain;

	chain_begin(&chain, (unsigned long)file->entry.place[at_cluster]);
	if (chain_step(drive, &chain) != link_next) {
		file->error = EIO;
		if (!drive->broken && !drive->pending)
			file->cause = "its cluster chain changed while it was read";
		return 0;
	}
	file->entry.place[at_cluster] = (long long)chain.cluster;
	file->entry.place[at_index]++;
	return 1;
}

size_t fat_read(Drive *drive, DriveFile *file, char *buffer, size_t size)
{
	long long cluster = (long long)fat.cluster;
	size_t got = 0;

	while (got < size && file->at < file->entry.size && file->error == 0) {
		long long index = file->at / cluster, within = file->at % cluster, run = cluster - within;
		long long want = file->entry.size - file->at;
		unsigned long start;
		size_t piece, held;

		if ((long long)(size - got) < want)
			want = (long long)(size - got);
		if (index < file->entry.place[at_index]) {
			file->entry.place[at_cluster] = file->entry.place[first_cluster];
			file->entry.place[at_index] = 0;
		}
		while (file->entry.place[at_index] < index)
			if (!follow(drive, file))
				return got;
		start = (unsigned long)file->entry.place[at_cluster];
		// The clusters after it that follow it on the disk: one read.
		while (run < want) {
			unsigned long before = (unsigned long)file->entry.place[at_cluster];

			if (!follow(drive, file))
				return got;
			if ((unsigned long)file->entry.place[at_cluster] != before + 1)
				break;
			run += cluster;
		}
		piece = (size_t)(run < want ? run : want);
		// The bytes before a cut or a missing sector first, so that a file
		// cut short gives them; the read of the rest then has its line.
		held = disk_held(drive, fat_cluster_at(start) + within, piece);
		if (held != 0 && held < piece) {
			if (!disk_read(drive, fat_cluster_at(start) + within, buffer + got, held)) {
				file->error = EIO;
				return got;
			}
			got += held;
			file->at += (long long)held;
			within += (long long)held;
			piece -= held;
		}
		if (!disk_read(drive, fat_cluster_at(start) + within, buffer + got, piece)) {
			file->error = EIO;
			return got;
		}
		got += piece;
		file->at += (long long)piece;
	}
	return got;
}

int fat_runs(Drive *drive, DriveFile *file, DriveRunCall each, void *context)
{
	long long left = file->entry.size, span = 0;
	unsigned long start = (unsigned long)file->entry.place[first_cluster];
	FatChain chain;

	if (left == 0)
		return 0;
	// Each run of clusters that follow one another on the disk, as read
	// reads them, in the runs of the image the disk gives.
	chain_begin(&chain, start);
	for (;;) {
		unsigned long before = chain.cluster;

		span += (long long)fat.cluster;
		if (span >= left)
			return disk_runs(drive, fat_cluster_at(start), left, each, context);
		// The chain was checked as the file was opened.
		if (chain_step(drive, &chain) != link_next)
			return -1;
		if (chain.cluster != before + 1) {
			if (disk_runs(drive, fat_cluster_at(start), span, each, context) != 0)
				return 1;
			left -= span;
			span = 0;
			start = chain.cluster;
		}
	}
}
