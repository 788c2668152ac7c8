"""The documentation shows the code it names: the first program of
programming.md is tests/consumer/bars.cpp, the program the consumer test
builds against an installed TESSERA."""

import os
import re
import unittest

from installed import SOURCE


class Programming(unittest.TestCase):
    def test_the_listing_is_the_file_it_names(self):
        with open(os.path.join(SOURCE, "docs", "programming.md")) as f:
            page = f.read()
        named = re.search(r"This is `([^`]+)`", page)
        self.assertIsNotNone(named)
        listing = re.search(r"```cpp\n(.*?)```\n", page[named.end():], re.S).group(1)
        with open(os.path.join(SOURCE, named.group(1))) as f:
            self.assertEqual(listing, f.read())


if __name__ == "__main__":
    unittest.main()
