-- TV sign-in approval: the answers are the code's status text, or "not_found" for codes that do
-- not exist, that another user decided, or that expired before anyone decided them.

insert into public.tv_login_codes (user_code, status, expires_at) values
  ('ABCD-2345', 'pending', now() + interval '5 minutes'),
  ('DENY-0001', 'pending', now() + interval '5 minutes'),
  ('OLDC-0001', 'pending', now() - interval '1 second'),
  ('USED-0001', 'claimed', now() + interval '5 minutes');

-- (step, user, procedure, code, answer), in order
do $$
declare
  c record;
  v text;
begin
  for c in
    select * from (values
      (1, 'alice', 'tv_login_approve', 'ABCD-2345', 'approved'),
      (2, 'alice', 'tv_login_approve', 'ABCD-2345', 'approved'),   -- asking again answers the same
      (3, 'bob', 'tv_login_approve', 'ABCD-2345', 'not_found'),    -- Alice's sign-in is none of Bob's business
      (4, 'bob', 'tv_login_deny', 'ABCD-2345', 'not_found'),
      (5, 'alice', 'tv_login_deny', 'DENY-0001', 'denied'),
      (6, 'alice', 'tv_login_approve', 'DENY-0001', 'denied'),     -- a decision stands
      (7, 'bob', 'tv_login_approve', 'OLDC-0001', 'not_found'),  -- "expired" would tell a guesser it was real
      (8, 'alice', 'tv_login_approve', 'OLDC-0001', 'not_found'),
      (9, 'alice', 'tv_login_approve', 'USED-0001', 'not_found'),
      (10, 'alice', 'tv_login_approve', 'NONE-0000', 'not_found'),
      (11, 'alice', 'tv_login_approve', 'abcd-2345', 'not_found')  -- the program sends codes in capitals
    ) v(step, who, fn, code, answer)
    order by step
  loop
    perform test.login(case c.who when 'alice' then test.alice() else test.bob() end);
    execute format('select public.%I(%L)', c.fn, c.code) into v;
    perform test.expect_eq(v, c.answer, format('step %s: %s %s by %s', c.step, c.fn, c.code, c.who));
  end loop;
end
$$;

select test.logout();
select test.expect_json(
  (select json_object_agg(user_code, json_build_object('status', status, 'alice', user_id = test.alice()))
     from public.tv_login_codes),
  '{"ABCD-2345": {"status": "approved", "alice": true}, "DENY-0001": {"status": "denied", "alice": true},
    "OLDC-0001": {"status": "expired", "alice": null}, "USED-0001": {"status": "claimed", "alice": null}}',
  'stored decisions');

select test.login_anon();
select test.expect_refused('select public.tv_login_approve(''ABCD-2345'')', 'approval without a session');
