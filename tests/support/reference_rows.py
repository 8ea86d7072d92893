"""The databases of the table of passes, each with what a pass of E to F makes of it, for
the tests that run the program on them: with other letters, as a preview, and as they are.
Together they hold pairs cut by a block boundary, short last blocks, and blocks that end in
the letter, fixed or not."""

from reference_pass import NOTE_LINE, block

def reference_rows():
    """The databases of the pass's table: name, database, database afterwards, TOTAL BLOCKS,
    changes inside blocks, cut pairs, problem afterwards."""
    # Every block begins with a colon and ends in E or e, the first one too.
    dense = b"".join(block(b":\\%d E:\\X e:\\Y" % n, b"Ee"[n % 2:][:1])
                     for n in range(16)) + b":\\TAIL e:"
    dense_afterwards = b"".join(block(b":\\%d F:\\X F:\\Y" % n, b"F")
                                for n in range(16)) + b":\\TAIL F:"
    return [
        ("one whole block", block(b"E:\\GAMES\\DOOM.EXE", b"e:"),
         block(b"F:\\GAMES\\DOOM.EXE", b"F:"), 3, 2, 0, None),
        ("three whole blocks", block(b"C:\\DOS") + block(b"NAME: E:\\X") + block(),
         block(b"C:\\DOS") + block(b"NAMF: F:\\X") + block(), 5, 2, 0, None),
        ("a tail without a match", block() * 2 + b"tail with E but no colon",
         block() * 2 + b"tail with E but no colon", 4, 0, 0, None),
        ("a tail with a match keeps its length", block() * 2 + b"tail on e:\\OLD",
         block() * 2 + b"tail on F:\\OLD", 5, 1, 0, None),
        ("shorter than one block", b"C:\\DOS\r\n", b"C:\\DOS\r\n", 2, 0, 0, None),
        ("a block that ends in E with two matches", block(b"E:a", b"e:E"),
         block(b"F:a", b"F:E"), 3, 2, 0, NOTE_LINE),
        ("a block that ends in lower-case e", block(b"E:", b"e"), block(b"F:", b"e"),
         3, 1, 0, None),
        ("lower-case e, EE: and bytes above 127", block(b"\xe9e:\x89E:EE:\xff"),
         block(b"\xe9F:\x89F:EF:\xff"), 3, 3, 0, None),
        # Pairs cut by a block boundary.
        ("E as byte 1024, : as the first byte of the next block",
         block(b"C:\\DOS", b"E") + block(b":\\X"), block(b"C:\\DOS", b"F") + block(b":\\X"),
         4, 0, 1, None),
        ("lower-case e as byte 1024", block(tail=b"e") + block(b":\\X"),
         block(tail=b"F") + block(b":\\X"), 4, 0, 1, None),
        ("a cut pair before a short last block", block(tail=b"E") + b":\\SHORT",
         block(tail=b"F") + b":\\SHORT", 3, 0, 1, None),
        ("a cut pair before the short last block it is fixed in",
         block(tail=b"e") + b":\\SHORT e:", block(tail=b"F") + b":\\SHORT F:", 4, 1, 1,
         None),
        ("a cut pair at the last boundary, then the read that finds nothing",
         block() + block(tail=b"E") + block(b":"), block() + block(tail=b"F") + block(b":"),
         5, 0, 1, None),
        ("a block that ends in E with a match, and a cut pair",
         block(b"E:\\A", b"E") + block(b":\\B"), block(b"F:\\A", b"F") + block(b":\\B"),
         4, 1, 1, NOTE_LINE),
        ("cut pairs at every boundary of a dense file", dense, dense_afterwards, 19, 33, 16,
         NOTE_LINE),
        # No pair: a letter at the end of the file, or of a short block, or with a byte
        # between, or a colon that is the first byte of the file.
        ("E as the last byte of the file", block() + block(tail=b"E"),
         block() + block(tail=b"E"), 4, 0, 0, None),
        ("e ending the short last block", block() + b"tail e", block() + b"tail e", 3, 0, 0,
         None),
        ("E as byte 1023 and : as byte 1 of the next", block(tail=b"E-") + block(b":"),
         block(tail=b"E-") + block(b":"), 4, 0, 0, None),
        ("a colon as the first byte of the file", block(b":E") + block(b":"),
         block(b":E") + block(b":"), 4, 0, 0, None),
    ]


def with_letter(data, letter):
    """The database with every E and e, wherever they stand, made into the upper-case `letter`
    and its lower case: the same pairs, cut or whole, of that letter."""
    return data.translate(bytes.maketrans(b"Ee", letter + letter.lower()))
