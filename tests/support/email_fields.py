#!/usr/bin/python3
"""Prints a mail file as read by Python's email package, one field a line: name, tab, value. Addresses
are printed as "display name <address>" pairs as the package parses them; every attachment as its file
name, its content type and its bytes' length and SHA-1."""
import email
import email.policy
import email.utils
import hashlib
import sys


def main(path):
    with open(path, "rb") as handle:
        message = email.message_from_binary_file(handle, policy=email.policy.default)
    for field in ("To", "Cc", "Bcc"):
        for name, address in email.utils.getaddresses(message.get_all(field, [])):
            print(field.lower() + "\t" + name + " <" + address + ">")
    print("subject\t" + str(message.get("Subject", "")))
    body = message.get_body(preferencelist=("html", "plain"))
    if body is not None:
        print("body-type\t" + body.get_content_type())
        print("body\t" + body.get_content().replace("\n", "\\n"))
    for part in message.iter_attachments():
        data = part.get_payload(decode=True)
        print("attachment\t%s\t%s\t%d\t%s" % (part.get_filename(), part.get_content_type(), len(data),
                                              hashlib.sha1(data).hexdigest()))


if __name__ == "__main__":
    main(sys.argv[1])
