// SPDX-License-Identifier: ISC
// One wrapper per INT 21h service. Each names every register the service
// reads or changes and returns the carry flag: nonzero when DOS reports an
// error, whose code is then in *result.

#ifndef PAVEND_DOS_CALL_H
#define PAVEND_DOS_CALL_H

typedef unsigned short dos_word;

static inline dos_word offset_of(const void *p)
{
	return (dos_word)(unsigned long)p;
}

// 3Dh: open an existing file for reading.
static inline int dos_open(const char *path, dos_word *result)
{
	dos_word ax = 0x3D00;
	int carry;

	asm volatile("int $0x21" : "+a"(ax), "=@ccc"(carry) : "d"(offset_of(path)) : "memory");
	*result = ax;
	return carry;
}

// 4300h: get a file's attributes (10h a folder, 08h a volume label).
static inline int dos_get_attributes(const char *path, dos_word *result)
{
	dos_word ax = 0x4300;
	dos_word cx;
	int carry;

	asm volatile("int $0x21" : "+a"(ax), "=c"(cx), "=@ccc"(carry) : "d"(offset_of(path)) : "memory");
	*result = carry ? ax : cx;
	return carry;
}

// 3Fh read and 40h write: up to count bytes between a handle and DS:buffer.
static inline int dos_transfer(dos_word service, dos_word handle, const void *buffer,
			       dos_word count, dos_word *result)
{
	dos_word ax = (dos_word)(service << 8);
	int carry;

	asm volatile("int $0x21"
		     : "+a"(ax), "=@ccc"(carry)
		     : "b"(handle), "c"(count), "d"(offset_of(buffer))
		     : "memory");
	*result = ax;
	return carry;
}

// 42h: move the file pointer; whence is 0, 1 or 2 as for fseek.
static inline int dos_seek(dos_word handle, unsigned long offset, unsigned char whence,
			   dos_word *result)
{
	dos_word ax = (dos_word)(0x4200 | whence);
	dos_word dx = (dos_word)offset;
	int carry;

	asm volatile("int $0x21"
		     : "+a"(ax), "+d"(dx), "=@ccc"(carry)
		     : "b"(handle), "c"((dos_word)(offset >> 16)));
	*result = ax;
	return carry;
}

// 3Eh: close a handle.
static inline int dos_close(dos_word handle, dos_word *result)
{
	dos_word ax = 0x3E00;
	int carry;

	asm volatile("int $0x21" : "+a"(ax), "=@ccc"(carry) : "b"(handle));
	*result = ax;
	return carry;
}

// 4Ch: end the program with an ERRORLEVEL.
[[noreturn]] static inline void dos_exit(unsigned char status)
{
	asm volatile("int $0x21" : : "a"((dos_word)(0x4C00 | status)));
	__builtin_unreachable();
}

#endif
